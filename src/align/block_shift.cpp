// Block-shift operators: a block of k gaps at the start of the moved row's window goes to the
// window's end, opposite k gaps at the end of the reference row's window, where that brings at
// least one letter of the moved row under an equal letter of the reference row.

#include <array>

#include "align/column_gaps.h"
#include "align/live_gaps.h"
#include "align/population.h"
#include "align/sweep.h"

namespace zorvi {

namespace {

struct BlockShift {
  int k;              // shift distance: 3, 2 or 1
  bool movesPartner;  // RF members rewrite the partner row, RS members the scanned row
  bool repeats;       // the column is swept again until a pass moves nothing
};

// The gap pattern as row terms: k gaps at the start of the moved row's window and k at the end
// of the reference row's; with k = 1 also a letter at the moved row's window end and at the
// reference row's window start.
std::size_t patternTerms(const BlockShift& op, int len, std::array<RowTerm, 8>& terms) {
  std::size_t n = 0;
  const bool mvPartner = op.movesPartner;
  for (int j = 0; j < op.k; ++j) {
    terms[n++] = {mvPartner, true, j};
    terms[n++] = {!mvPartner, true, len - op.k + j};
  }
  if (op.k == 1) {
    terms[n++] = {mvPartner, false, len - 1};
    terms[n++] = {!mvPartner, false, 0};
  }
  return n;
}

// Some letter of the reference row in the window's first len - k columns equals the moved row's
// character k columns to its right: the move would line the two up. Read from the column-major
// copy, where the rows visited one after another at a column lie side by side.
bool moveMatches(const ColumnGaps& gaps, int k, int mvRow, int refRow, std::int64_t c, int len) {
  for (int j = 0; j + k < len; ++j) {
    const char letter = gaps.at(refRow, c + j);
    if (isLetter(letter) && letter == gaps.at(mvRow, c + j + k)) return true;
  }
  return false;
}

// The sweep visits the pairs column by column, and at each column the scanned rows in order.
// Only the pairs whose gap pattern holds can move, so the live gap masks name them directly;
// after a move they are taken again, since the move may have made or broken the pattern of a
// later pair at the same column.
void blockShift(const BlockShift& op, bool& moved, int len, int lockstep, int first,
                int partner) {
  RunState& s = state();
  std::vector<std::string>& rows = s.aChromo;
  const std::string& consensus = rows[s.TOTAL];
  const Pairing pairing{first, lockstep, partner};
  std::array<RowTerm, 8> termStore{};
  const std::span<const RowTerm> terms(termStore.data(), patternTerms(op, len, termStore));
  GapsLease lease;
  ColumnGaps& gaps = *lease;
  std::vector<std::uint64_t> candidates;
  // A window no longer than the block leaves the match test no position: nothing can move.
  std::int64_t limit = len > op.k ? rowWidth() - len : 0;

  for (std::int64_t c = startColumn(consensus, limit); c < limit; ++c) {
    // Every pattern needs a gap in column c and one in the window's last column.
    if (!gaps.anyGap(c) || !gaps.anyGap(c + len - 1)) continue;
    bool passMoved = false;
    do {
      passMoved = false;
      gaps.candidates(terms, c, pairing, candidates);
      for (int r = ColumnGaps::nextRow(candidates, first, s.TOTAL); r < s.TOTAL;
           r = ColumnGaps::nextRow(candidates, r + 1, s.TOTAL)) {
        const int q = pairing.partnerOf(r);
        const int mvRow = op.movesPartner ? q : r;
        if (!moveMatches(gaps, op.k, mvRow, op.movesPartner ? r : q, c, len)) continue;
        moved = true;
        passMoved = true;
        gaps.forget(mvRow, c, c + len);
        shiftWindowLeft(rows[mvRow], c, len, op.k);
        gaps.count(mvRow, c, c + len);
        if (op.k >= 2 && gaps.removeAllGapColumns(moved)) {
          // Columns went: every later pair is tested against the shortened rows.
          limit = rowWidth() - len;
          if (c >= limit) break;  // the remaining visits at this column lie beyond the rows
          gaps.candidates(terms, c, pairing, candidates);
        } else {
          gaps.refresh(terms, c, pairing, mvRow, r, candidates);
        }
      }
    } while (op.repeats && passMoved);
  }
  // The k = 1 members leave all-gap columns in place during the sweep and remove them once here.
  if (op.k == 1) gaps.removeAllGapColumns(moved);
}

}  // namespace

void Population::mGapRS_3(bool& moved, int len, int lockstep, int first, int partner) {
  blockShift({3, false, false}, moved, len, lockstep, first, partner);
}
void Population::mGapRF_3(bool& moved, int len, int lockstep, int first, int partner) {
  blockShift({3, true, false}, moved, len, lockstep, first, partner);
}
void Population::mGapRS_2(bool& moved, int len, int lockstep, int first, int partner) {
  blockShift({2, false, false}, moved, len, lockstep, first, partner);
}
void Population::mGapRF_2(bool& moved, int len, int lockstep, int first, int partner) {
  blockShift({2, true, false}, moved, len, lockstep, first, partner);
}
void Population::mGapRS_1(bool& moved, int len, int lockstep, int first, int partner) {
  blockShift({1, false, false}, moved, len, lockstep, first, partner);
}
void Population::mGapRF_1(bool moved, int len, int lockstep, int first, int partner) {
  blockShift({1, true, true}, moved, len, lockstep, first, partner);
}

}  // namespace zorvi
