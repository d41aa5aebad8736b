// Gap-closing operators: sweeping from the right, a gap of the moved row takes the nearest
// letter on its left when the reference row holds that same letter in the gap's column.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "align/column_gaps.h"
#include "align/live_gaps.h"
#include "align/move_guard.h"
#include "align/population.h"
#include "align/row_bits.h"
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

// Where each row's nearest letter left of the sweep's column was last found. The sweep runs from
// the right, and a pull writes a letter only at the sweep's column and a gap where the letter
// stood, so the columns between the place kept and the column being swept stay gaps: a row with
// a long gap is crossed once a sweep, not once a column.
class LeftLetters {
 public:
  explicit LeftLetters(std::size_t rows) : from_(rows, -1) {}

  // The nearest column left of c holding a letter of `row`, or 0.
  std::int64_t before(int row, std::int64_t c, const std::string& mv) {
    std::int64_t& k = from_[static_cast<std::size_t>(row)];
    if (k < 0 || k >= c) k = c - 1;
    while (k > 0 && isGap(mv[k])) --k;
    return k;
  }

 private:
  // from_[row]: a column at or right of which, up to the sweep's column, the row holds gaps
  // only (-1: none known yet).
  std::vector<std::int64_t> from_;
};

// Pulls the nearest letter left of column c of `mv` into c when it equals ref's letter there.
// True when it did; the guard, when there is one, may refuse the pull.
bool pull(int mvRow, int refRow, std::int64_t c, ColumnGaps& gaps, MoveGuard* guard,
          LeftLetters& left, bool& moved) {
  std::string& mv = state().aChromo[mvRow];
  const std::string& ref = state().aChromo[refRow];
  if (!isLetter(ref[c]) || !isGap(mv[c])) return false;
  const std::int64_t k = left.before(mvRow, c, mv);
  if (mv[k] != ref[c]) return false;  // a gap at column 0 never equals a letter
  if (guard != nullptr && !guard->keepsStep(mvRow, k, c, &gaps)) return false;
  gaps.forget(mvRow, k, k + 1);
  gaps.forget(mvRow, c, c + 1);
  mv[c] = mv[k];
  mv[k] = '-';
  gaps.count(mvRow, k, k + 1);
  gaps.count(mvRow, c, c + 1);
  moved = true;
  return true;
}

}  // namespace

// Pairs: each scanned row r from `first` on pulls against its partner, row 0 for the first
// scanned row, advancing with r in lockstep. Only the pairs where the moved row holds a gap and
// its partner a letter can pull; the gap masks name them, and a pull changes the pattern of
// the pair that has the pulling row as partner.
void Population::mGapn(bool moved, int first, int lockstep) {
  RunState& s = state();
  std::vector<std::string>& rows = s.aChromo;
  GapsLease lease;
  ColumnGaps& gaps = *lease;
  const GuardLease guarded;
  MoveGuard* const veto = guarded.get();
  const Pairing pairing{first, lockstep, 0};
  const std::array<RowTerm, 2> terms{{{false, true, 0}, {true, false, 0}}};
  std::vector<std::uint64_t> candidates;
  LeftLetters left(rows.size());
  for (std::int64_t c = rightStartColumn(rows[s.TOTAL], rowWidth()); c >= 1; --c) {
    if (!gaps.anyGap(c)) continue;
    gaps.candidates(terms, c, pairing, candidates);
    for (int r = nextRow(candidates, first, s.TOTAL); r < s.TOTAL;
         r = nextRow(candidates, r + 1, s.TOTAL)) {
      if (pull(r, pairing.partnerOf(r), c, gaps, veto, left, moved)) {
        gaps.refresh(terms, c, pairing, r, r, candidates);
      }
    }
  }
  gaps.removeAllGapColumns(moved);
}

// Pairs from the bottom up: moved row TOTAL-2 against reference row TOTAL-1, then the
// reference row rises by one, and the moved row with it in lockstep. In lockstep the pairs are
// those of scanned row f with partner f - 1, visited from the bottom: a pull into row f - 1
// can make the next pair's pattern hold, so that bit is taken again.
void Population::mGapn1(bool moved, int, int lockstep) {
  RunState& s = state();
  std::vector<std::string>& rows = s.aChromo;
  GapsLease lease;
  ColumnGaps& gaps = *lease;
  const GuardLease guarded;
  MoveGuard* const veto = guarded.get();
  const Pairing pairing{1, 1, 0};
  const std::array<RowTerm, 2> terms{{{true, true, 0}, {false, false, 0}}};
  std::vector<std::uint64_t> candidates;
  LeftLetters left(rows.size());
  for (std::int64_t c = rightStartColumn(rows[s.TOTAL], rowWidth()); c >= 1; --c) {
    if (lockstep != 1) {
      int m = s.TOTAL - 2;
      for (int f = s.TOTAL - 1; f > 0 && m >= 0; --f) pull(m, f, c, gaps, veto, left, moved);
      continue;
    }
    if (!gaps.anyGap(c)) continue;
    gaps.candidates(terms, c, pairing, candidates);
    for (int f = previousRow(candidates, s.TOTAL - 1); f >= 1; f = previousRow(candidates, f - 1)) {
      if (!pull(f - 1, f, c, gaps, veto, left, moved) || f - 1 < 1) continue;
      gaps.retest(terms, c, pairing, f - 1, candidates);
    }
  }
  gaps.removeAllGapColumns(moved);
}

}  // namespace zorvi
