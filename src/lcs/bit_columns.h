#pragma once
// The bit-parallel LCS table of a pair, as the engine's own pieces use it.
//
// For the row string A (length n) and the column string B (length m), the vector V_j holds bit
// i-1 = 1 exactly when M(i, j) = M(i-1, j). V_0 is all ones and
//     U = V & match(B[j-1]),  V' = (V + U) | (V - U)
// gives V_j from V_(j-1), the addition carrying across words. The traceback needs no more than
// these vectors: when A[i-1] != B[j-1], M(i, j) is the larger of M(i-1, j) and M(i, j-1), so
// M(i-1, j) >= M(i, j-1) holds exactly when M(i-1, j) = M(i, j), which is bit i-1 of V_j.
// Carries only move towards higher rows, so the words of rows 0 to r of every V_j follow from
// the same words of V_0 alone.

#if ZORVI_SIMD && defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvi {

// The 256 byte masks over one row string: bit i of mask x is set when the string holds x at i.
struct RowMasks {
  std::vector<std::uint64_t> bits;  // mask of byte x at bits[x * words]; all zero at 256 * words
  std::size_t words = 0;            // 64-bit words a column vector takes
  std::string rows;                 // the row string the masks were built for

  // Builds the masks for `rowString` unless they already are for it.
  void buildFor(const std::string& rowString);
  const std::uint64_t* match(char byte) const {
    return &bits[static_cast<unsigned char>(byte) * words];
  }
  // A mask that matches no row, for a column past the end of a shorter string.
  static constexpr std::size_t kNoMatch = 256;
};

// Words from to to-1 of one column step, one word at a time: V_j into `current` from V_(j-1)
// (`previous`; nullptr for V_0, all ones) and the match mask of B[j-1], with `carry` coming
// into word `from`. `previous` may be `current`. Returns the carry out of word to-1.
inline unsigned char stepWords(const std::uint64_t* previous, const std::uint64_t* match,
                               std::uint64_t* current, std::size_t from, std::size_t to,
                               unsigned char carry = 0) {
  for (std::size_t w = from; w < to; ++w) {
    const std::uint64_t v = previous ? previous[w] : ~std::uint64_t{0};
    const std::uint64_t u = v & match[w];
#if ZORVI_SIMD && defined(__x86_64__)
    unsigned long long sum = 0;
    carry = _addcarry_u64(carry, v, u, &sum);
#else
    const std::uint64_t partial = v + u;
    const std::uint64_t sum = partial + carry;
    carry = static_cast<unsigned char>((partial < v) | (sum < partial));
#endif
    current[w] = sum | (v - u);
  }
  return carry;
}

// Computes V_(from+1) to V_to from V_from, words 0 to used-1 of each.
//   masks   the byte masks of the first sequence (bit i of mask x: it holds x at i)
//   used    the words of each column computed
//   B       the second sequence; column j reads its letter B[j - 1]
//   from    the column given in `before` (0: V_0)
//   to      the last column computed
//   before  V_from's words, or nullptr for V_0
//   out     V_(from+1+k) at out + k * masks.words
void fillColumns(const RowMasks& masks, std::size_t used, const std::string& B, std::size_t from,
                 std::size_t to, const std::uint64_t* before, std::uint64_t* out);
// The same, one word at a time: the form on processors without AVX2, and the plain twin.
void fillColumnsScalar(const RowMasks& masks, std::size_t used, const std::string& B,
                       std::size_t from, std::size_t to, const std::uint64_t* before,
                       std::uint64_t* out);
#if ZORVI_SIMD && defined(__x86_64__)
// The same, four words of a column at a time; needs AVX2.
void fillColumnsVector(const RowMasks& masks, std::size_t used, const std::string& B,
                       std::size_t from, std::size_t to, const std::uint64_t* before,
                       std::uint64_t* out);
#endif

// One step of the traceback at (i, j), not both 0: hands its column to `column` as the byte of
// the first row and the byte of the second, and moves i, j or both one back. The first case that
// applies decides, and a tie consumes a byte of the first sequence. `keepsRow(i, j)` is bit i-1
// of V_j.
template <class KeepsRow, class Column>
inline void traceStep(const std::string& A, const std::string& B, std::size_t& i, std::size_t& j,
                      KeepsRow& keepsRow, Column& column) {
  if (i == 0) {
    column('-', B[--j]);
  } else if (j == 0) {
    column(A[--i], '-');
  } else if (A[i - 1] == B[j - 1]) {
    --j;
    column(A[--i], B[j]);
  } else if (keepsRow(i, j)) {
    // M(i-1, j) = M(i, j): the tie goes to the first sequence, the gap into the second row.
    column(A[--i], '-');
  } else {
    column('-', B[--j]);
  }
}

// The traceback from (n, m) to (0, 0): each step (traceStep) hands its column, last column
// first, to `column`. `keepsRow` is asked with i and j never growing. Returns the number of
// steps.
template <class KeepsRow, class Column>
std::int64_t traceBack(const std::string& A, const std::string& B, KeepsRow keepsRow,
                       Column column) {
  std::size_t i = A.size();
  std::size_t j = B.size();
  std::int64_t steps = 0;
  while (i > 0 || j > 0) {
    traceStep(A, B, i, j, keepsRow, column);
    ++steps;
  }
  return steps;
}

// Scratch space of one thread for the pairs of a pass, reused from pair to pair.
struct PairScratch {
  std::vector<std::uint64_t> columns;      // every column vector, or one block of them
  std::vector<std::uint64_t> checkpoints;  // every block's first vector, when blocks are used
};

// What the traceback of A (whose masks are given) against B leaves in lcs: the bytes of its
// matched columns, in order. When the vectors of every column would take more than
// `budgetBytes`, only one vector per block of columns is kept and each block is computed again
// when the traceback reaches it; the path, and so the result, is the same.
void pairLcs(const RowMasks& masks, const std::string& B, std::size_t budgetBytes,
             PairScratch& scratch, std::string& lcs);

}  // namespace zorvi
