// Any byte string as a family for the accurate start: the rows it builds must spell every
// sequence in order, share one width and leave no column all gaps, whatever path the family's
// size and lengths choose. The first two bytes pick the rank's settings and lower the limits
// that choose a path (the pair library, its sparse form, large-family gaps, packed columns, the
// second pass, the compact rows, the library's identity gate), so that small inputs reach the
// paths of large families; the rest is the family, one sequence a line, read as the FASTA
// reader reads residue lines.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "align/profile/anchored_alignment.h"
#include "align/rank_variant.h"
#include "align/substitution.h"
#include "run/fasta_format.h"

namespace {

constexpr std::size_t kMaxSequences = 14;
constexpr std::size_t kMaxLength = 160;

void require(bool holds) {
  if (!holds) __builtin_trap();
}

// The letters of seq 0, in order, that every other sequence holds in that order (a common
// subsequence, as the backbone always is).
std::string commonLetters(const std::vector<std::string>& sequences) {
  std::string backbone;
  std::vector<std::size_t> at(sequences.size(), 0);
  for (char c : sequences[0]) {
    std::vector<std::size_t> next = at;
    bool everywhere = true;
    for (std::size_t i = 1; i < sequences.size() && everywhere; ++i) {
      const std::size_t found = sequences[i].find(c, at[i]);
      if (found == std::string::npos) everywhere = false;
      else next[i] = found + 1;
    }
    if (!everywhere) continue;
    at = next;
    backbone += c;
  }
  return backbone;
}

void checkRows(const std::vector<std::string>& rows, const std::vector<std::string>& sequences) {
  require(rows.size() == sequences.size());
  const std::size_t width = rows.empty() ? 0 : rows[0].size();
  std::vector<bool> held(width, false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    require(rows[i].size() == width);
    std::string letters;
    for (std::size_t c = 0; c < width; ++c) {
      if (rows[i][c] == '-') continue;
      letters += rows[i][c];
      held[c] = true;
    }
    require(letters == sequences[i]);
  }
  require(std::all_of(held.begin(), held.end(), [](bool h) { return h; }));
}

void checkCompact(const zorvi::CompactRows& rows, const std::vector<std::string>& sequences) {
  require(rows.rows() == sequences.size() && rows.columns.size() == sequences.size());
  require(rows.width >= 0);
  std::vector<bool> held(static_cast<std::size_t>(rows.width), false);
  for (std::size_t i = 0; i < rows.rows(); ++i) {
    require(rows.letters[i] == sequences[i]);
    require(rows.columns[i].size() == sequences[i].size());
    std::int64_t last = -1;
    for (std::int32_t c : rows.columns[i]) {
      require(c > last && c < rows.width);
      held[static_cast<std::size_t>(c)] = true;
      last = c;
    }
  }
  require(std::all_of(held.begin(), held.end(), [](bool h) { return h; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t rank = data[0];
  const std::uint8_t paths = data[1];

  std::vector<std::string> sequences;
  std::string line;
  for (std::size_t k = 2; k <= size && sequences.size() < kMaxSequences; ++k) {
    if (k == size || data[k] == '\n') {
      zorvi::residuesOfLine(line);
      if (line.size() > kMaxLength) line.resize(kMaxLength);
      sequences.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(data[k]);
    }
  }
  if (sequences.size() < 2) return 0;

  const zorvi::Alphabet alphabet = zorvi::detectAlphabet(sequences);
  zorvi::profile::AccurateSettings settings = zorvi::rankSettings(
      zorvi::profile::defaultSettings(alphabet), alphabet, static_cast<int>(rank % 8));
  settings.threads = 1;
  zorvi::profile::LibrarySettings& library = settings.library;
  if (paths & 0x01) {
    // Past the dense library's size: the sparse library.
    library.maxSequences = 3;
    library.sparseTo = 1000;
    library.sparseCells = 1e12;
    library.sparsePosterior = (paths & 0x80) == 0;
    library.partners = 1 + rank % 4;
    library.perJoin = 1 + rank % 3;
  }
  if (paths & 0x02) {
    settings.largeFrom = 3;  // the gap costs of large protein families
    settings.largeTo = -1;
  }
  if (paths & 0x04) settings.realignLimit = 0;  // no second pass along the identities' tree
  if (paths & 0x08) {
    settings.sparseFrom = 2;  // packed columns
    settings.refineMinCells = 0;
    settings.refineWork = 0.5;
  }
  if (paths & 0x10) {
    settings.fullTreeLimit = 3;  // bisected guide trees
    settings.raggedProbe = 3;
  }
  if (paths & 0x20) {
    // The library's table limits: the posterior weights or none at all.
    library.maxCells = (paths & 0x80) ? 0 : library.maxCells;
    library.posteriorTo = static_cast<int>(rank % 16);
  }
  if (rank & 0x08) {
    // Every family's identities suit the library, so that short random ones take it too.
    library.maxIdentity = 1.0f;
    library.maxSpread = 1.0f;
  }
  if (paths & 0x40) settings.anchors = (rank & 0x10) ? zorvi::profile::Anchors::kAll
                                                     : zorvi::profile::Anchors::kNone;

  // The backbone: a common subsequence, or (rarely) one that is not, which must anchor nothing.
  std::string backbone = commonLetters(sequences);
  if ((rank & 0x60) == 0x60) backbone = sequences[0] + "#";

  if (rank & 0x80) {
    checkCompact(zorvi::profile::anchoredCompactAlignment(sequences, backbone, settings),
                 sequences);
  } else {
    checkRows(zorvi::profile::anchoredAlignment(sequences, backbone, settings), sequences);
  }
  return 0;
}
