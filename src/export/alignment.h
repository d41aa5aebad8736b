#pragma once
// One alignment as a report holds it, in memory: names, rows, consensus marks, header and scores.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "export/row_store.h"

namespace zorvi::exporting {

// The numbers of the report's score line, each kept as the report wrote it.
struct ScoreFields {
  std::string lcs, id, idPercent, sy, syPercent, sp, pws, ng;
};

struct ExportAlignment {
  std::string headerLine;  // the report's first line, as written
  std::size_t nseq = 0;    // Nseq of the header: the number of rows
  std::string avgLen;      // AvgLen of the header, as written
  std::string scoreLine;   // the report's last line, as written
  ScoreFields scores;
  // One entry per row, in row order, names without the report's padding. Both stay empty for a
  // report of width 0, which holds no row lines and therefore no names.
  std::vector<std::string> names;
  RowStore rows;
  std::string consensus;  // one mark per column; empty when there is one row
  // One digit per column, the share of candidate alignments that hold the column in tenths,
  // from the confidence file beside the report; empty when there is none.
  std::string confidence;
  std::size_t width = 0;  // columns of every row

  // The name of row r as the report wrote it (empty when the report holds no row lines).
  std::string_view rawName(std::size_t r) const {
    return r < names.size() ? std::string_view(names[r]) : std::string_view();
  }
  // Row r (empty when the report holds no row lines).
  std::string_view row(std::size_t r) const { return rows.row(r); }
};

}  // namespace zorvi::exporting
