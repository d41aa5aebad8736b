// Block-shift operators: a block of k gaps at the start of the moved row's window goes to the
// window's end, opposite k gaps at the end of the reference row's window, where that brings at
// least one letter of the moved row under an equal letter of the reference row.

#include "align/column_gaps.h"
#include "align/population.h"
#include "align/sweep.h"

namespace zorvi {

namespace {

struct BlockShift {
  int k;              // shift distance: 3, 2 or 1
  bool movesPartner;  // RF members rewrite the partner row, RS members the scanned row
  bool repeats;       // the column is swept again until a pass moves nothing
};

// The gap pattern: k gaps at the start of the moved row's window and k at the end of the
// reference row's; with k = 1 also a letter at the moved row's window end and at the reference
// row's window start.
bool patternHolds(const BlockShift& op, const std::string& mv, const std::string& ref,
                  std::int64_t c, int len) {
  for (int j = 0; j < op.k; ++j) {
    if (!isGap(mv[c + j]) || !isGap(ref[c + len - op.k + j])) return false;
  }
  if (op.k == 1) return isLetter(mv[c + len - 1]) && isLetter(ref[c]);
  return true;
}

// Some letter of the reference row in the window's first len - k columns equals the moved row's
// character k columns to its right: the move would line the two up.
bool moveMatches(const BlockShift& op, const std::string& mv, const std::string& ref,
                 std::int64_t c, int len) {
  for (int j = 0; j + op.k < len; ++j) {
    const char letter = ref[c + j];
    if (isLetter(letter) && letter == mv[c + j + op.k]) return true;
  }
  return false;
}

void blockShift(const BlockShift& op, bool& moved, int len, int lockstep, int first,
                int partner) {
  RunState& s = state();
  std::vector<std::string>& rows = s.aChromo;
  const std::string& consensus = rows[s.TOTAL];
  ColumnGaps gaps;
  std::int64_t limit = rowWidth() - len;

  for (std::int64_t c = startColumn(consensus, limit); c < limit; ++c) {
    bool passMoved = false;
    do {
      passMoved = false;
      int q = partner;
      for (int r = first; r < s.TOTAL; ++r, q += lockstep == 1 ? 1 : 0) {
        if (c >= limit) continue;  // columns were removed under this visit
        std::string& mv = op.movesPartner ? rows[q] : rows[r];
        const std::string& ref = op.movesPartner ? rows[r] : rows[q];
        if (!patternHolds(op, mv, ref, c, len) || !moveMatches(op, mv, ref, c, len)) continue;
        moved = true;
        passMoved = true;
        gaps.forget(mv, c, c + len);
        shiftWindowLeft(mv, c, len, op.k);
        gaps.count(mv, c, c + len);
        if (op.k >= 2) {
          gaps.removeAllGapColumns(moved);
          limit = rowWidth() - len;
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
