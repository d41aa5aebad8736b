// Names and residues as the export formats write them.

#include "export/names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace zorvi::exporting {

std::string plainName(std::string_view rawName, std::size_t r) {
  if (!rawName.empty() && rawName[0] == '>') rawName.remove_prefix(1);
  if (rawName.empty()) {
    std::string placeholder = "row";
    placeholder.append(std::to_string(r + 1));
    return placeholder;
  }
  return std::string(rawName);
}

std::vector<std::string> exportNames(const ExportAlignment& a, NameStyle style) {
  std::vector<std::string> names;
  names.reserve(a.nseq);
  std::unordered_set<std::string> seen;
  for (std::size_t r = 0; r < a.nseq; ++r) {
    std::string name = plainName(a.rawName(r), r);
    if (style != NameStyle::kFree) {
      for (char& c : name) {
        if (c < '!' || c > '~') c = '_';
      }
      // A Stockholm line that starts with '#' is markup and one that starts with "//" ends the
      // alignment; either would swallow the row.
      if (style == NameStyle::kStockholm && (name[0] == '#' || name[0] == '/')) name[0] = '_';
      // Clustal, PHYLIP and Stockholm find a row by its name; a repeated one would merge rows.
      while (!seen.insert(name).second) name.append("_").append(std::to_string(r + 1));
    }
    names.push_back(std::move(name));
  }
  return names;
}

namespace {

struct ResidueTable {
  char to[256];
  ResidueTable() {
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      to[b] = (c >= '!' && c <= '~' && c != '<' && c != '>') ? c : 'X';
    }
  }
};

const ResidueTable kResidues;

}  // namespace

void exportResidues(char* begin, char* end) {
  for (char* p = begin; p != end; ++p) *p = kResidues.to[static_cast<unsigned char>(*p)];
}

std::vector<std::size_t> residueCounts(const ExportAlignment& a) {
  // Eight tables, one per byte of a word read at once: the counters never wait on each other,
  // and no store to them can be taken to change the row bytes being read.
  std::vector<std::uint32_t> tables(8 * 256, 0);
  std::vector<std::size_t> counts(256, 0);
  auto fold = [&] {
    for (std::size_t b = 0; b < 8 * 256; ++b) counts[b % 256] += tables[b];
    std::fill(tables.begin(), tables.end(), 0);
  };
  std::size_t sinceFold = 0;
  std::uint32_t* t = tables.data();
  for (std::size_t r = 0; r < a.rows.rows(); ++r) {
    const std::string_view row = a.row(r);
    std::size_t i = 0;
    for (; i + 8 <= row.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, row.data() + i, 8);
      for (int k = 0; k < 8; ++k) ++t[k * 256 + ((word >> (8 * k)) & 0xff)];
    }
    for (; i < row.size(); ++i) ++counts[static_cast<unsigned char>(row[i])];
    // A 32-bit counter holds up to 4 billion; fold well before any can overflow.
    sinceFold += row.size();
    if (sinceFold > (std::size_t{1} << 30)) {
      fold();
      sinceFold = 0;
    }
  }
  fold();
  return counts;
}

std::size_t unwritableResidues(const std::vector<std::size_t>& counts) {
  std::size_t count = 0;
  for (std::size_t b = 0; b < counts.size(); ++b) {
    if (kResidues.to[b] != static_cast<char>(b)) count += counts[b];
  }
  return count;
}

}  // namespace zorvi::exporting
