// Block-shift operators: a block of k gaps at the start of the moved row's window goes to the
// window's end, opposite k gaps at the end of the reference row's window, where that brings at
// least one letter of the moved row under an equal letter of the reference row.

#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "align/column_gaps.h"
#include "align/move_guard.h"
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
// character k columns to its right: the move would line the two up.
bool moveMatches(int k, const std::string& mv, const std::string& ref, std::int64_t c, int len) {
#ifdef __SSE2__
  // All window positions at once where 16 bytes can be read inside both rows.
  const int n = len - k;
  if (n > 0 && n <= 16 && c + k + 16 <= static_cast<std::int64_t>(mv.size())) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref.data() + c));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mv.data() + c + k));
    const __m128i equal = _mm_cmpeq_epi8(r, m);
    const __m128i gap = _mm_cmpeq_epi8(r, _mm_set1_epi8('-'));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(gap, equal)));
    return (hits & ((1u << n) - 1)) != 0;
  }
#endif
  for (int j = 0; j + k < len; ++j) {
    const char letter = ref[c + j];
    if (isLetter(letter) && letter == mv[c + j + k]) return true;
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
  ColumnGaps gaps;
  std::optional<MoveGuard> guard = guardForMode();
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
        std::string& mv = rows[mvRow];
        const std::string& ref = rows[op.movesPartner ? r : q];
        if (!moveMatches(op.k, mv, ref, c, len)) continue;
        if (guard && !guard->keepsShift(mvRow, c, len, op.k)) continue;
        moved = true;
        passMoved = true;
        gaps.forget(mvRow, c, c + len);
        shiftWindowLeft(mv, c, len, op.k);
        gaps.count(mvRow, c, c + len);
        if (op.k >= 2) {
          gaps.removeAllGapColumns(moved);
          if (guard) guard->dropAllGapColumns();
          limit = rowWidth() - len;
          if (c >= limit) break;  // the remaining visits at this column lie beyond the rows
        }
        gaps.candidates(terms, c, pairing, candidates);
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
