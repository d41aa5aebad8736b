#pragma once
// Live per-column gap counts of the alignment rows, kept exact while an operator rewrites rows,
// so that removing all-gap columns never needs a rescan of the whole alignment. A column can only
// become all gaps through a write into it, and every write goes through this tally, so the
// count of all-gap columns is exact at every moment and "no such column" costs nothing to know.

#include <cstddef>
#include <string>
#include <vector>

namespace zorvi {

class ColumnGaps {
 public:
  // Counts the gaps of rows 0 to TOTAL-1 of aChromo, row by row.
  ColumnGaps();

  // Bracket every change of a row: forget its columns [from, to) before, count them after.
  void forget(const std::string& row, std::size_t from, std::size_t to);
  void count(const std::string& row, std::size_t from, std::size_t to);

  // rGaps on the live counts: deletes every all-gap column from every alignment row, sets
  // `moved` if there was one, and sets max_MSA to the width of row 0.
  void removeAllGapColumns(bool& moved);

 private:
  std::vector<int> gaps_;
  std::size_t allGap_ = 0;
  int rows_ = 0;
};

}  // namespace zorvi
