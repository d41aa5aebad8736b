// Gap-closing operators: sweeping from the right, a gap of the moved row takes the nearest
// letter on its left when the reference row holds that same letter in the gap's column.

#include "align/column_gaps.h"
#include "align/live_gaps.h"
#include "align/move_guard.h"
#include "align/population.h"
#include "align/sweep.h"

namespace zorvi {

namespace {

// The right start column: skip the trailing run of gapped columns, then the run of gap-free
// columns before it. Column 0 is never examined.
std::int64_t rightStartColumn(const std::string& consensus, std::int64_t width) {
  std::int64_t c = width - 1;
  while (c > 0 && consensus[c] == '.') --c;
  while (c > 0 && (consensus[c] == '*' || consensus[c] == ':')) --c;
  return c;
}

// Pulls the nearest letter left of column c of `mv` into c when it equals ref's letter there.
void pull(int mvRow, int refRow, std::int64_t c, ColumnGaps& gaps, MoveGuard* guard,
          bool& moved) {
  std::string& mv = state().aChromo[mvRow];
  const std::string& ref = state().aChromo[refRow];
  if (!isLetter(ref[c]) || !isGap(mv[c])) return;
  std::int64_t k = c - 1;
  while (k > 0 && isGap(mv[k])) --k;
  if (mv[k] != ref[c]) return;  // a gap at column 0 never equals a letter
  if (guard != nullptr && !guard->keepsStep(mvRow, k, c)) return;
  gaps.forget(mvRow, k, k + 1);
  gaps.forget(mvRow, c, c + 1);
  mv[c] = mv[k];
  mv[k] = '-';
  gaps.count(mvRow, k, k + 1);
  gaps.count(mvRow, c, c + 1);
  moved = true;
}

}  // namespace

// Pairs: each scanned row r from `first` on pulls against its partner, row 0 for the first
// scanned row, advancing with r in lockstep.
void Population::mGapn(bool moved, int first, int lockstep) {
  RunState& s = state();
  std::vector<std::string>& rows = s.aChromo;
  GapsLease lease;
  ColumnGaps& gaps = *lease;
  std::optional<MoveGuard> guard = guardForMode();
  for (std::int64_t c = rightStartColumn(rows[s.TOTAL], rowWidth()); c >= 1; --c) {
    int f = 0;
    for (int r = first; r < s.TOTAL; ++r, f += lockstep == 1 ? 1 : 0) {
      pull(r, f, c, gaps, guard ? &*guard : nullptr, moved);
    }
  }
  gaps.removeAllGapColumns(moved);
}

// Pairs from the bottom up: moved row TOTAL-2 against reference row TOTAL-1, then the
// reference row rises by one, and the moved row with it in lockstep.
void Population::mGapn1(bool moved, int, int lockstep) {
  RunState& s = state();
  std::vector<std::string>& rows = s.aChromo;
  GapsLease lease;
  ColumnGaps& gaps = *lease;
  std::optional<MoveGuard> guard = guardForMode();
  for (std::int64_t c = rightStartColumn(rows[s.TOTAL], rowWidth()); c >= 1; --c) {
    int m = s.TOTAL - 2;
    for (int f = s.TOTAL - 1; f > 0 && m >= 0; --f, m -= lockstep == 1 ? 1 : 0) {
      pull(m, f, c, gaps, guard ? &*guard : nullptr, moved);
    }
  }
  gaps.removeAllGapColumns(moved);
}

}  // namespace zorvi
