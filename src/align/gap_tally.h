#pragma once
// The gap counts of the alignment rows: per column, how many rows hold '-' there; per row, how
// many letters it holds (kept only when asked for); and which columns are gaps in every row.
// A column can only become all gaps through a write into it, and every write reaches this
// tally, so removing all-gap columns never needs a rescan of the alignment: the tally lists
// them. It touches only its own arrays; its owner (ColumnGaps) tells it of every change and
// moves its per-column counts through the columns' hole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "align/column_hole.h"

namespace zorvi {

class GapTally final : public HoleFollower {
 public:
  // No gaps yet in `width` columns of `rows` rows; with `perRow` the letters of each row are
  // kept too (set by countRowLetters).
  void reset(int rows, std::size_t width, bool perRow);

  // Building: `n` more rows hold '-' in column c; row r holds the letters of `text`'s first
  // `width` columns. Once every gap is counted, noteAllGapColumns finds the all-gap columns.
  void addGaps(std::size_t c, int n) { gaps_[c] += n; }
  void countRowLetters(std::size_t r, const std::string& text, std::size_t width);
  void noteAllGapColumns();

  // Row `row` now holds a gap (gap) or a letter in column c, where it held the other.
  void gapChanged(int row, std::size_t c, bool gap) {
    if (perRow_) rowLetters_[static_cast<std::size_t>(row)] += gap ? -1 : 1;
    if (gap) {
      if (++gaps_[c] == rows_) noteAllGap(c);
    } else {
      if (gaps_[c] == rows_) --allGap_;
      --gaps_[c];
    }
  }

  // The rows holding '-' in column c, and whether there is one.
  int gapCount(std::int64_t c) const { return gaps_[static_cast<std::size_t>(c)]; }
  bool anyGap(std::int64_t c) const { return gaps_[static_cast<std::size_t>(c)] != 0; }
  // The letters of row `row` (only when kept per row).
  std::int64_t rowLetters(int row) const { return rowLetters_[static_cast<std::size_t>(row)]; }

  // Whether some column is all gaps.
  bool anyAllGap() const { return allGap_ > 0; }
  // One past the last column that may be all gaps (0 when none is).
  std::size_t allGapEnd() const { return allGapTo_; }
  // Replaces `out` by the all-gap columns, ascending, and forgets them: they are about to go.
  void takeAllGapColumns(std::vector<std::size_t>& out);

  // The hole moves the counts; the list of all-gap columns is emptied by takeAllGapColumns.
  void columnStores(std::vector<ColumnStore>& out) override;
  void forgetColumns(std::span<const std::size_t>) override {}
  void cutColumns(std::size_t width) override { gaps_.resize(width); }

 private:
  void noteAllGap(std::size_t c) {
    ++allGap_;
    if (c < allGapFrom_) allGapFrom_ = c;
    if (c + 1 > allGapTo_) allGapTo_ = c + 1;
  }

  std::vector<int> gaps_;
  std::vector<std::int64_t> rowLetters_;
  bool perRow_ = false;
  int rows_ = 0;
  // All-gap columns, all of them in [allGapFrom_, allGapTo_): the stretch only grows until
  // they are taken, and a column of it may have gained a letter since.
  std::size_t allGap_ = 0;
  std::size_t allGapFrom_ = SIZE_MAX;
  std::size_t allGapTo_ = 0;
};

}  // namespace zorvi
