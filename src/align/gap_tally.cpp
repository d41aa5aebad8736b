/*
 * Counts gaps per column and tracks a stretch that encloses the all-gap columns, so that taking
 * them scans that stretch alone.
 */
#include "align/gap_tally.h"

#include <algorithm>

namespace zorvi {

void GapTally::reset(int rows, std::size_t width, bool perRow) {
  rows_ = rows;
  perRow_ = perRow;
  gaps_.assign(width, 0);
  rowLetters_.assign(perRow ? static_cast<std::size_t>(rows) : 0, 0);
  allGap_ = 0;
  allGapFrom_ = SIZE_MAX;
  allGapTo_ = 0;
}

void GapTally::countRowLetters(std::size_t r, const std::string& text, std::size_t width) {
  rowLetters_[r] = static_cast<std::int64_t>(width) -
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(width), '-');
}

// Run this once after reset and counting: a second run would add the same columns to allGap_
// again.
void GapTally::noteAllGapColumns() {
  for (std::size_t c = 0; c < gaps_.size(); ++c) {
    if (gaps_[c] == rows_) noteAllGap(c);
  }
}

void GapTally::takeAllGapColumns(std::vector<std::size_t>& out) {
  out.clear();
  // Columns inside the stretch may hold letters, so each count is tested; after a reset, SIZE_MAX
  // to 0 gives an empty loop.
  for (std::size_t c = allGapFrom_; c < allGapTo_; ++c) {
    if (gaps_[c] == rows_) out.push_back(c);
  }
  allGap_ = 0;
  allGapFrom_ = SIZE_MAX;
  allGapTo_ = 0;
}

void GapTally::columnStores(std::vector<ColumnStore>& out) {
  out.push_back({reinterpret_cast<char*>(gaps_.data()), sizeof gaps_[0]});
}

}  // namespace zorvi
