// Gap-column, gap-pair and last-row operators. Each sweeps from the left and removes all-gap
// columns once, at the end of the call. Like the block shifts, they take the pairs whose gap
// pattern holds at a column from the live gap masks, and take them again after every move.

#include <array>

#include "align/column_gaps.h"
#include "align/live_gaps.h"
#include "align/move_guard.h"
#include "align/population.h"
#include "align/row_bits.h"
#include "align/sweep.h"

namespace zorvi {

namespace {

// One gap of the moved row goes from the start to the end of the window of len + 1 columns
// whose two end columns held at least TOTAL gaps between them at the last evaluation. The RF
// member does not look at its own row's last window position.
void gapColumnShift(bool movesPartner, bool& moved, int len, int lockstep, int first, int partner) {
  RunState& s = state();
  std::vector<std::string>& rows = s.aChromo;
  const std::string& consensus = rows[s.TOTAL];
  const Pairing pairing{first, lockstep, partner};
  const bool mvPartner = movesPartner;
  const std::array<RowTerm, 4> termStore{{{mvPartner, true, 0},
                                          {!mvPartner, false, 0},
                                          {!mvPartner, true, len},
                                          {mvPartner, false, len}}};
  const std::span<const RowTerm> terms(termStore.data(), movesPartner ? 3 : 4);
  GapsLease lease;
  ColumnGaps& gaps = *lease;
  const GuardLease guarded;
  MoveGuard* const guard = guarded.get();
  std::vector<std::uint64_t> candidates;
  // A window of one column cannot hold a gap at its start and a letter at its end.
  const std::int64_t limit = len >= 1 ? rowWidth() - len : 0;
  for (std::int64_t c = startColumn(consensus, limit); c < limit; ++c) {
    if (c % 64 == 0 && !gaps.mirrored()) prefetchRows(c + kRowPrefetch);
    if (s.Gaps[c] + s.Gaps[c + len] < s.TOTAL) continue;
    if (!gaps.anyGap(c) || !gaps.anyGap(c + len)) continue;  // the pattern needs both
    gaps.candidates(terms, c, pairing, candidates);
    for (int r = nextRow(candidates, first, s.TOTAL); r < s.TOTAL;
         r = nextRow(candidates, r + 1, s.TOTAL)) {
      const int mvRow = movesPartner ? pairing.partnerOf(r) : r;
      if (guard && !guard->keepsShift(mvRow, c, len + 1, 1, &gaps)) continue;
      moved = true;
      gaps.shiftLeft(rows[mvRow], mvRow, static_cast<std::size_t>(c), len + 1, 1);
      gaps.refresh(terms, c, pairing, mvRow, r, candidates);
    }
  }
  gaps.removeAllGapColumns(moved);
}

}  // namespace

void Population::mGapRS_G(bool& moved, int len, int lockstep, int first, int partner) {
  gapColumnShift(false, moved, len, lockstep, first, partner);
}

void Population::mGapRF_G(bool moved, int len, int lockstep, int first, int partner) {
  gapColumnShift(true, moved, len, lockstep, first, partner);
}

// Two gaps of the partner row, followed by a letter, go to the end of the window, where that
// lines a partner letter up with an equal scanned-row letter outside the columns marked '*'.
void Population::mGapRF_2S(bool& moved, int len, int lockstep, int first, int partner) {
  RunState& s = state();
  std::vector<std::string>& rows = s.aChromo;
  const std::string& consensus = rows[s.TOTAL];
  const Pairing pairing{first, lockstep, partner};
  const std::array<RowTerm, 3> terms{{{true, true, 0}, {true, true, 1}, {true, false, 2}}};
  GapsLease lease;
  ColumnGaps& gaps = *lease;
  const GuardLease guarded;
  MoveGuard* const guard = guarded.get();
  std::vector<std::uint64_t> candidates;
  // Windows of up to two columns leave the match test no position: nothing can move.
  const std::int64_t limit = len > 2 ? rowWidth() - len : 0;
  for (std::int64_t c = startColumn(consensus, limit); c < limit; ++c) {
    if (c % 64 == 0 && !gaps.mirrored()) prefetchRows(c + kRowPrefetch);
    if (!gaps.anyGap(c)) continue;  // the partner row needs a gap here
    gaps.candidates(terms, c, pairing, candidates);
    for (int r = nextRow(candidates, first, s.TOTAL); r < s.TOTAL;
         r = nextRow(candidates, r + 1, s.TOTAL)) {
      const int q = pairing.partnerOf(r);
      bool match = false;
      for (int j = 0; j + 2 < len && !match; ++j) {
        const char letter = gaps.at(r, c + j);
        match = isLetter(letter) && letter == gaps.at(q, c + j + 2) && consensus[c + j + 2] != '*';
      }
      if (!match) continue;
      if (guard && !guard->keepsShift(q, c, len, 2, &gaps)) continue;
      moved = true;
      gaps.shiftLeft(rows[q], q, static_cast<std::size_t>(c), len, 2);
      gaps.refresh(terms, c, pairing, q, r, candidates);
    }
  }
  gaps.removeAllGapColumns(moved);
}

// Only the last row moves: a letter followed by a gap steps right onto an equal letter of its
// partner row. The window is always two columns, whatever len says.
void Population::mGapLS_1S(bool& moved, int, int lockstep, int first, int partner) {
  RunState& s = state();
  std::vector<std::string>& rows = s.aChromo;
  const std::string& consensus = rows[s.TOTAL];
  GapsLease lease;
  ColumnGaps& gaps = *lease;
  const GuardLease guarded;
  MoveGuard* const guard = guarded.get();
  const std::int64_t limit = rowWidth() - 2;
  std::int64_t c = 0;
  while (c < limit && consensus[c] == '*') ++c;  // only '*' columns are skipped here
  const int last = s.TOTAL - 1;
  if (first <= last) {
    // The sweep visits every scanned row, but only the last one can pass the test.
    std::string& row = rows[last];
    const std::string& ref = rows[Pairing{first, lockstep, partner}.partnerOf(last)];
    for (; c < limit; ++c) {
      if (!isLetter(row[c]) || !isGap(row[c + 1]) || ref[c + 1] != row[c]) continue;
      if (guard && !guard->keepsStep(last, c, c + 1, &gaps)) continue;
      moved = true;
      gaps.forget(last, c, c + 2);
      row[c + 1] = row[c];
      row[c] = '-';
      gaps.count(last, c, c + 2);
    }
  }
  gaps.removeAllGapColumns(moved);
}

}  // namespace zorvi
