// Row upkeep: even row lengths and the removal of all-gap columns.

#include <algorithm>

#include "align/column_gaps.h"
#include "align/live_gaps.h"
#include "align/population.h"
#include "run/run_state.h"

namespace zorvi {

void Population::sameLength() {
  RunState& s = state();
  std::size_t longest = 0;
  for (int i = 0; i < s.TOTAL; ++i) longest = std::max(longest, s.aChromo[i].size());
  for (int i = 0; i < s.TOTAL; ++i) s.aChromo[i].resize(longest, '-');
}

void Population::rGaps(bool& moved) {
  GapsLease lease;
  ColumnGaps& gaps = *lease;
  gaps.removeAllGapColumns(moved);
}

}  // namespace zorvi
