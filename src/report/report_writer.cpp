// The report file: header line, the alignment in blocks of n_res columns with the consensus row
// under each block, and the score line.

#include <cmath>

#include "align/population.h"
#include "report/file_replace.h"
#include "report/number_format.h"
#include "report/report_format.h"
#include "report/report_text.h"
#include "run/console.h"
#include "run/run_state.h"
#include "run/thread_pool.h"

namespace zorvi {

namespace {

// A percentage of the width, formed in single precision; 0 for an empty alignment.
float percentOfWidth(float value, std::int64_t width) {
  if (width == 0) return 0.0f;
  return value * 100.0f / static_cast<float>(width);
}

// Appends columns [from, from + count) of alignment row r. Compact rows are laid out from their
// letters; `at` holds each row's next letter, so the blocks, taken in order, read every letter
// once.
void appendRowColumns(std::string& out, int r, std::size_t from, std::size_t count,
                      std::vector<std::size_t>& at) {
  const RunState& s = state();
  if (!s.rowsCompact) {
    out.append(s.aChromo[r], from, count);
    return;
  }
  const std::size_t end = out.size();
  out.resize(end + count);
  layOutStretch(s.compact, static_cast<std::size_t>(r), static_cast<std::int64_t>(from),
                static_cast<std::int64_t>(count), at[static_cast<std::size_t>(r)], out.data() + end);
}

// Compact rows are laid out for the report a stretch of whole blocks at a time, every row's
// stretch into one buffer of at most about this many bytes: each row's letters are then looked
// up once a stretch instead of once a block, and the rows of a stretch are laid out on the run's
// threads (each row by one of them, so the bytes are the same for any number).
constexpr std::size_t kStretchBytes = std::size_t{1} << 25;

// The columns of the stretch that starts at `from`, every row laid out at rows x stride.
struct Stretch {
  std::size_t from = 0;
  std::size_t stride = 0;
  std::vector<char> cells;
};

void layOutStretchOfRows(std::size_t from, std::size_t columns, std::vector<std::size_t>& at,
                         Stretch& stretch) {
  const RunState& s = state();
  const auto rows = static_cast<std::size_t>(s.TOTAL);
  stretch.from = from;
  stretch.stride = columns;
  stretch.cells.resize(rows * columns);
  const auto row = [&](std::size_t r, int) {
    layOutStretch(s.compact, r, static_cast<std::int64_t>(from), static_cast<std::int64_t>(columns),
                  at[r], stretch.cells.data() + r * columns);
  };
  // Small stretches are not worth waking the threads for.
  const int threads = rows * columns >= (std::size_t{1} << 20) ? std::max(1, s.threads) : 1;
  if (threads == 1) {
    for (std::size_t r = 0; r < rows; ++r) row(r, 0);
  } else {
    sharedPool(threads).run(rows, row);
  }
}

std::vector<std::size_t> rowCursors() {
  const RunState& s = state();
  return std::vector<std::size_t>(s.rowsCompact ? static_cast<std::size_t>(s.TOTAL) : 0, 0);
}

}  // namespace

std::string reportAverageLength() { return formatFloat(std::round(state().avg_len)); }

std::string reportHeaderLine() {
  namespace format = report_format;
  std::string out;
  out += format::kHeaderStart;
  out += format::kCredit;
  out += format::kRowsField;
  out += std::to_string(state().TOTAL);
  out += format::kLengthField;
  out += reportAverageLength();
  return out;
}

std::string reportScoreLine() {
  namespace format = report_format;
  const RunState& s = state();
  std::string out;
  const auto share = [&](std::string_view label, float value) {
    out += label;
    out += formatFloat(value);
    out += '/';
    out += formatFloat(percentOfWidth(value, s.max_MSA));
    out += format::kPercent;
  };
  out += format::kLcsLabel;
  out += std::to_string(s.LLCS);
  share(format::kIdLabel, s.F1);
  share(format::kSyLabel, s.F2);
  out += format::kSpLabel;
  out += formatFloat(s.F3);
  out += format::kPwsLabel;
  out += formatFloat(s.F4);
  out += format::kNgLabel;
  out += formatFloat(s.F5);
  return out;
}

std::string reportText() {
  const RunState& s = state();
  std::string out = reportHeaderLine() + "\n";
  const std::size_t width = static_cast<std::size_t>(s.max_MSA);
  const std::size_t block = static_cast<std::size_t>(s.n_res);
  const std::string indent(s.seqnam.empty() ? 1 : s.seqnam[0].size() + 1, ' ');
  // The whole text is reserved at once: grown by doubling, a report of a large alignment would
  // briefly take about three times its size.
  std::size_t names = 0;
  for (int r = 0; r < s.TOTAL; ++r) names += s.seqnam[r].size() + 2;
  const std::size_t blocks = block > 0 ? (width + block - 1) / block : 0;
  const std::size_t rowsPerBlock = static_cast<std::size_t>(s.TOTAL) + (s.TOTAL > 1 ? 1 : 0);
  out.reserve(out.size() + blocks * (names + indent.size() + 1) + width * rowsPerBlock + 256);
  std::vector<std::size_t> at = rowCursors();
  for (std::size_t q = 0; q < width; q += block) {
    const std::size_t columns = std::min(block, width - q);
    for (int r = 0; r < s.TOTAL; ++r) {
      out += s.seqnam[r];
      out += ' ';
      appendRowColumns(out, r, q, columns, at);
      out += '\n';
    }
    if (s.TOTAL > 1) {
      out += indent;
      out.append(s.aChromo[s.TOTAL], q, columns);
      out += '\n';
    }
  }
  out += reportScoreLine();
  out += "\n";
  return out;
}

bool writeReportPieces(const std::function<bool(std::string_view)>& write) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const RunState& s = state();
  const std::size_t width = static_cast<std::size_t>(s.max_MSA);
  const std::size_t block = static_cast<std::size_t>(s.n_res);
  const std::string indent(s.seqnam.empty() ? 1 : s.seqnam[0].size() + 1, ' ');
  std::string piece = reportHeaderLine() + "\n";
  piece.reserve(kPiece + 2 * (indent.size() + block) + 64);
  std::vector<std::size_t> at = rowCursors();
  // Hands the piece over once it has grown to its size.
  const auto full = [&] {
    if (piece.size() < kPiece) return true;
    const bool ok = write(piece);
    piece.clear();
    return ok;
  };
  // Compact rows: whole blocks of columns laid out at once (see kStretchBytes).
  Stretch stretch;
  const std::size_t rowCount = static_cast<std::size_t>(std::max(s.TOTAL, 1));
  const std::size_t stretchColumns =
      block * std::max<std::size_t>(1, kStretchBytes / (rowCount * std::max<std::size_t>(block, 1)));
  for (std::size_t q = 0; q < width; q += block) {
    const std::size_t columns = std::min(block, width - q);
    if (s.rowsCompact && (q == 0 || q >= stretch.from + stretch.stride)) {
      layOutStretchOfRows(q, std::min(stretchColumns, width - q), at, stretch);
    }
    for (int r = 0; r < s.TOTAL; ++r) {
      piece += s.seqnam[r];
      piece += ' ';
      if (s.rowsCompact) {
        piece.append(stretch.cells.data() + static_cast<std::size_t>(r) * stretch.stride +
                         (q - stretch.from),
                     columns);
      } else {
        piece.append(s.aChromo[r], q, columns);
      }
      piece += '\n';
      if (!full()) return false;
    }
    if (s.TOTAL > 1) {
      piece += indent;
      piece.append(s.aChromo[s.TOTAL], q, columns);
      piece += '\n';
      if (!full()) return false;
    }
  }
  piece += reportScoreLine();
  piece += "\n";
  return write(piece);
}

bool Population::displayPopulationF(const std::string&, int) {
  const RunState& s = state();
  switch (replaceFileInPieces(s.file_msa, writeReportPieces)) {
    case ReplaceResult::kReplaced: say(""); return true;
    case ReplaceResult::kNotCreated:
      say("ERROR CREATING OUTPUT FILE !!!" + s.file_msa);
      return false;
    case ReplaceResult::kNotWritten: break;
  }
  say("ERROR WRITING OUTPUT FILE !!!" + s.file_msa);
  return false;
}

}  // namespace zorvi
