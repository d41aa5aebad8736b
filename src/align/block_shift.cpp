// Block-shift operators: a block of k gaps at the start of the moved row's window goes to the
// window's end, opposite k gaps at the end of the reference row's window, where that brings at
// least one letter of the moved row under an equal letter of the reference row.

#include <algorithm>
#include <array>
#include <vector>

#include "align/column_gaps.h"
#include "align/kernels/byte_masks.h"
#include "align/live_gaps.h"
#include "align/move_guard.h"
#include "align/population.h"
#include "align/row_bits.h"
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
// character k columns to its right: the move would line the two up. With many rows the bytes
// come from the column-major copy, where the rows visited one after another at a column lie side
// by side; with few rows straight from the rows, all window positions at once where 16 bytes can
// be read inside both rows.
bool moveMatches(const ColumnGaps& gaps, const std::vector<std::string>& rows, int k, int mvRow,
                 int refRow, std::int64_t c, int len) {
  if (gaps.mirrored()) {
    for (int j = 0; j + k < len; ++j) {
      const char letter = gaps.at(refRow, c + j);
      if (isLetter(letter) && letter == gaps.at(mvRow, c + j + k)) return true;
    }
    return false;
  }
  const std::string& mv = rows[static_cast<std::size_t>(mvRow)];
  const std::string& ref = rows[static_cast<std::size_t>(refRow)];
  const int n = len - k;
  if (kByteMaskVectors && n > 0 && n <= 16 && c + k + 16 <= gaps.width()) {
    const std::uint32_t hits = letterMatchMask16(ref.data() + c, mv.data() + c + k);
    return (hits & ((1u << n) - 1)) != 0;
  }
  for (int j = 0; j + k < len; ++j) {
    const char letter = ref[c + j];
    if (isLetter(letter) && letter == mv[c + j + k]) return true;
  }
  return false;
}

// Clears the bits of `candidates` whose pair fails the match test at column c as the rows are
// now, 64 pairs at a time from the column-major copy. Only with that copy, for lockstep pairs whose partner lies
// at most ColumnGaps::kPad rows above, so that every read stays inside the copy's columns.
// The visit still runs the test itself: a row rewritten after this filter gets its pattern bit
// back from refresh() and is tested then.
void dropMismatches(const ColumnGaps& gaps, const BlockShift& op, std::int64_t c, int len,
                    int shift, std::vector<std::uint64_t>& candidates) {
  if constexpr (!kByteMaskVectors) {
    (void)gaps, (void)op, (void)c, (void)len, (void)shift, (void)candidates;
    return;
  }
  // Offsets of the moved and the reference row from the scanned row.
  const std::ptrdiff_t mvOffset = op.movesPartner ? -shift : 0;
  const std::ptrdiff_t refOffset = op.movesPartner ? 0 : -shift;
  for (std::size_t w = 0; w < candidates.size(); ++w) {
    const std::uint64_t wanted = candidates[w];
    if (wanted == 0) continue;
    // Only the candidates' bits matter: the 16 rows of a part without one are not read, and the
    // window stops once every candidate has a match.
    std::uint64_t hits = 0;
    for (int j = 0; j + op.k < len && (hits & wanted) != wanted; ++j) {
      const char* ref = gaps.columnBytes(c + j) + w * 64 + refOffset;
      const char* mv = gaps.columnBytes(c + j + op.k) + w * 64 + mvOffset;
      for (int part = 0; part < 4; ++part) {
        if (((wanted & ~hits) >> (part * 16) & 0xffff) == 0) continue;
        hits |= static_cast<std::uint64_t>(letterMatchMask16(ref + part * 16, mv + part * 16))
                << (part * 16);
      }
    }
    candidates[w] &= hits;
  }
}

// The bytes of the rows of every pair, for the filter below: the moved row from k columns on
// and the reference row, by scanned row, and the width of the rows. Removals during a sweep
// only change the width: the rows' strings keep their place while the sweep's hole is open.
struct PairBytes {
  std::vector<const char*> moved;
  std::vector<const char*> reference;
  std::int64_t width = 0;

  void take(const std::vector<std::string>& rows, int total, std::int64_t rowsWide,
            const BlockShift& op, const Pairing& pairing) {
    moved.assign(static_cast<std::size_t>(std::max(total, 0)), nullptr);
    reference.assign(moved.size(), nullptr);
    width = total > 0 ? rowsWide : 0;
    for (int r = std::max(pairing.first, 0); r < total; ++r) {
      const int q = pairing.partnerOf(r);
      if (q < 0 || q >= total) continue;
      moved[static_cast<std::size_t>(r)] =
          rows[static_cast<std::size_t>(op.movesPartner ? q : r)].data() + op.k;
      reference[static_cast<std::size_t>(r)] =
          rows[static_cast<std::size_t>(op.movesPartner ? r : q)].data();
    }
  }
};

// The same filter without the column-major copy: the bits of `candidates` whose pair fails the
// match test at column c, read from the rows, 16 window positions at once. All rows have one
// width, so the 16 bytes lie inside every row or inside none; in none (and for a pair whose
// partner lies outside the rows) the bits stay set and the visit tests them in full. As above, a
// row rewritten after this filter gets its pattern bit back from refresh().
void dropRowMismatches(const PairBytes& bytes, const BlockShift& op, std::int64_t c, int len,
                       std::vector<std::uint64_t>& candidates) {
  const int n = len - op.k;
  if (!kByteMaskVectors || n <= 0 || n > 16 || c + op.k + 16 > bytes.width) return;
  const std::uint32_t window = (std::uint32_t{1} << n) - 1;
  for (std::size_t w = 0; w < candidates.size(); ++w) {
    std::uint64_t left = candidates[w];
    std::uint64_t kept = 0;
    while (left != 0) {
      const int bit = __builtin_ctzll(left);
      left &= left - 1;
      const std::size_t r = w * 64 + static_cast<std::size_t>(bit);
      const char* mv = bytes.moved[r];
      const char* ref = bytes.reference[r];
      bool hit = true;
      if (mv != nullptr) {
        hit = (letterMatchMask16(ref + c, mv + c) & window) != 0;
      }
      kept |= static_cast<std::uint64_t>(hit) << bit;
    }
    candidates[w] = kept;
  }
}

// Holds the tally's hole open for one sweep (the k = 3 and k = 2 members remove columns after
// every move that leaves one all gaps) and closes it however the sweep ends.
class SweepHole {
 public:
  SweepHole(ColumnGaps& gaps, MoveGuard* guard, bool open) : gaps_(open ? &gaps : nullptr) {
    if (gaps_ != nullptr) gaps_->openHole(guard);
  }
  ~SweepHole() {
    if (gaps_ != nullptr) gaps_->closeHole();
  }
  SweepHole(const SweepHole&) = delete;
  SweepHole& operator=(const SweepHole&) = delete;

 private:
  ColumnGaps* gaps_;
};

// How far past a window's end the columns must lie at their own index: the 16-byte reads of the
// filters and the rows asked for kRowPrefetch columns ahead.
constexpr std::int64_t kReadAhead = kRowPrefetch + 64;

// The sweep visits the pairs column by column, and at each column the scanned rows in order.
// Only the pairs whose gap pattern holds can move, so the live gap masks name them directly;
// after a move they are taken again, since the move may have made or broken the pattern of a
// later pair at the same column.
void blockShift(const BlockShift& op, bool& moved, int len, int lockstep, int first, int partner) {
  RunState& s = state();
  std::vector<std::string>& rows = s.aChromo;
  const std::string& consensus = rows[s.TOTAL];
  const Pairing pairing{first, lockstep, partner};
  std::array<RowTerm, 8> termStore{};
  const std::span<const RowTerm> terms(termStore.data(), patternTerms(op, len, termStore));
  GapsLease lease;
  ColumnGaps& gaps = *lease;
  const GuardLease guarded;
  MoveGuard* const guard = guarded.get();
  const SweepHole hole(gaps, guard, op.k >= 2);
  std::vector<std::uint64_t> candidates;
  // A window no longer than the block leaves the match test no position: nothing can move.
  std::int64_t limit = len > op.k ? gaps.width() - len : 0;
  const int shift = first - partner;
  const bool filter =
      gaps.mirrored() && lockstep == 1 && shift >= 0 && shift <= static_cast<int>(ColumnGaps::kPad);
  PairBytes bytes;
  if (!gaps.mirrored()) bytes.take(rows, s.TOTAL, gaps.width(), op, pairing);
  auto takeCandidates = [&](std::int64_t c) {
    gaps.candidates(terms, c, pairing, candidates);
    if (filter) {
      // Most pairs of a wide alignment of many rows have no letters in the window at all; the
      // gap masks rule those out 64 at a time before any byte is compared.
      gaps.dropLetterless(c, len, op.k, op.movesPartner, shift, candidates);
      dropMismatches(gaps, op, c, len, shift, candidates);
    } else if (!gaps.mirrored()) {
      dropRowMismatches(bytes, op, c, len, candidates);
    }
  };

  for (std::int64_t c = startColumn(consensus, limit); c < limit; ++c) {
    gaps.keepAhead(c + len + kReadAhead);
    if (c % 64 == 0 && !gaps.mirrored()) prefetchRows(c + kRowPrefetch);
    // Every pattern needs a gap in column c and one in the window's last column.
    if (!gaps.anyGap(c) || !gaps.anyGap(c + len - 1)) continue;
    bool passMoved = false;
    do {
      passMoved = false;
      takeCandidates(c);
      if (gaps.mirrored()) {
        prefetchWindows(candidates, c, len,
                        [&](int r) { return op.movesPartner ? pairing.partnerOf(r) : r; });
      }
      for (int r = nextRow(candidates, first, s.TOTAL); r < s.TOTAL;
           r = nextRow(candidates, r + 1, s.TOTAL)) {
        const int q = pairing.partnerOf(r);
        const int mvRow = op.movesPartner ? q : r;
        if (!moveMatches(gaps, rows, op.k, mvRow, op.movesPartner ? r : q, c, len)) continue;
        if (guard && !guard->keepsShift(mvRow, c, len, op.k, &gaps)) continue;
        moved = true;
        passMoved = true;
        gaps.shiftLeft(rows[mvRow], mvRow, static_cast<std::size_t>(c), len, op.k);
        if (op.k >= 2 && gaps.removeAllGapColumns(moved)) {
          // Columns went (from the guard's arrays too): every later pair is tested against the
          // shortened rows.
          bytes.width = gaps.width();
          limit = gaps.width() - len;
          if (c >= limit) break;  // the remaining visits at this column lie beyond the rows
          takeCandidates(c);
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
