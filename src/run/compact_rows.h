#pragma once
// An alignment held as each row's letters and the columns they stand in, instead of one byte a
// cell. A family of many members is nearly all gaps (98 % of the cells at 100,000 x 150), so
// this takes a few bytes a letter where the laid-out rows take the whole width a member.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvi {

struct CompactRows {
  std::int64_t width = 0;
  // Row r holds letters[r][k] in column columns[r][k]; the columns rise, every other cell of the
  // row is a gap. No letter is '-'.
  std::vector<std::string> letters;
  std::vector<std::vector<std::int32_t>> columns;

  std::size_t rows() const { return letters.size(); }
};

// Writes columns [from, from + count) of row r into out[0, count), gaps included. `at` is the
// row's first letter at or after `from`, and is moved past the letters written, so that a walk
// over the columns in order reads each letter once.
inline void layOutStretch(const CompactRows& rows, std::size_t r, std::int64_t from,
                          std::int64_t count, std::size_t& at, char* out) {
  std::fill(out, out + count, '-');
  const std::vector<std::int32_t>& columns = rows.columns[r];
  const std::string& letters = rows.letters[r];
  const std::int64_t to = from + count;
  for (; at < columns.size() && columns[at] < to; ++at) out[columns[at] - from] = letters[at];
}

// Row r as one string of the whole width.
inline std::string layOutRow(const CompactRows& rows, std::size_t r) {
  std::string row(static_cast<std::size_t>(rows.width), '-');
  std::size_t at = 0;
  layOutStretch(rows, r, 0, rows.width, at, row.data());
  return row;
}

// The compact form of rows of one length; '-' is a gap, every other byte a letter.
inline CompactRows compactRows(const std::vector<std::string>& laid) {
  CompactRows rows;
  rows.width = laid.empty() ? 0 : static_cast<std::int64_t>(laid[0].size());
  rows.letters.resize(laid.size());
  rows.columns.resize(laid.size());
  for (std::size_t r = 0; r < laid.size(); ++r) {
    for (std::size_t c = 0; c < laid[r].size(); ++c) {
      if (laid[r][c] == '-') continue;
      rows.letters[r].push_back(laid[r][c]);
      rows.columns[r].push_back(static_cast<std::int32_t>(c));
    }
  }
  return rows;
}

}  // namespace zorvi
