// The text formats. Residues go through exportResidues and names through exportNames, so no byte
// a format cannot hold reaches it.

#include "export/text_writers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "export/names.h"

namespace zorvi::exporting {

namespace {

constexpr std::size_t kWrap = 60;

// Appends columns [from, from + count) of a row, residues made writable.
void appendResidues(std::string& line, std::string_view row, std::size_t from, std::size_t count) {
  const std::size_t start = line.size();
  line.append(row.substr(from, count));
  exportResidues(line.data() + start, line.data() + line.size());
}

std::size_t longestName(const std::vector<std::string>& names) {
  std::size_t longest = 0;
  for (const std::string& name : names) longest = std::max(longest, name.size());
  return longest;
}

void pad(std::string& line, std::size_t width) {
  if (line.size() < width) line.append(width - line.size(), ' ');
}

// One line a row: its name padded to `column`, then all its residues.
void writeWholeRows(const ExportAlignment& a, const std::vector<std::string>& names,
                    std::size_t column, std::ostream& out) {
  std::string line;
  for (std::size_t r = 0; r < a.nseq; ++r) {
    line = names[r];
    pad(line, column);
    appendResidues(line, a.row(r), 0, a.width);
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
}

}  // namespace

void writeFasta(const ExportAlignment& a, std::ostream& out) {
  const std::vector<std::string> names = exportNames(a, NameStyle::kFree);
  std::string line;
  for (std::size_t r = 0; r < a.nseq; ++r) {
    line = ">" + names[r] + "\n";
    const std::string_view row = a.row(r);
    for (std::size_t q = 0; q < row.size(); q += kWrap) {
      appendResidues(line, row, q, kWrap);
      line += '\n';
    }
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
}

void writeClustal(const ExportAlignment& a, std::ostream& out) {
  const std::vector<std::string> names = exportNames(a, NameStyle::kToken);
  // At least 16 columns before the residues, as Clustal files usually have.
  const std::size_t column = std::max<std::size_t>(longestName(names) + 1, 16);
  out << "CLUSTAL multiple sequence alignment by zorvi-export\n\n";
  std::string line;
  for (std::size_t q = 0; q < a.width; q += kWrap) {
    out << '\n';
    for (std::size_t r = 0; r < a.nseq; ++r) {
      // A block reads every row a row's length apart: ask for the rows ahead early.
      if (r + 16 < a.rows.rows()) __builtin_prefetch(a.row(r + 16).data() + q);
      line = names[r];
      pad(line, column);
      appendResidues(line, a.row(r), q, kWrap);
      line += '\n';
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
    if (!a.consensus.empty()) {
      line.assign(column, ' ');
      line.append(a.consensus, q, kWrap);
      line += '\n';
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
  }
}

void writeStockholm(const ExportAlignment& a, std::ostream& out) {
  const std::vector<std::string> names = exportNames(a, NameStyle::kStockholm);
  const std::string marksTag = "#=GC cons_marks";
  const std::size_t column =
      std::max(longestName(names),
               a.consensus.empty() && a.confidence.empty() ? 0 : marksTag.size()) +
      1;
  out << "# STOCKHOLM 1.0\n";
  out << "#=GF CC Nseq=" << a.nseq << ", AvgLen=" << a.avgLen << '\n';
  out << "#=GF CC " << a.scoreLine << '\n';
  writeWholeRows(a, names, column, out);
  if (!a.consensus.empty()) {
    std::string line = marksTag;
    pad(line, column);
    line += a.consensus;
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  if (!a.confidence.empty()) {
    // The tag is as long as the marks' tag, so the rows' column serves it too.
    std::string line = "#=GC confidence";
    pad(line, column);
    line += a.confidence;
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  out << "//\n";
}

void writePhylip(const ExportAlignment& a, std::ostream& out) {
  const std::vector<std::string> names = exportNames(a, NameStyle::kToken);
  const std::size_t column = longestName(names) + 1;
  out << a.nseq << ' ' << a.width << '\n';
  writeWholeRows(a, names, column, out);
}

}  // namespace zorvi::exporting
