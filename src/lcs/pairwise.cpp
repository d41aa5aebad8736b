// Pairwise LCS by the bit-parallel column recurrence (Allison and Dix; Hyyro), 64 cells a word.
//
// For the row string A (length n) and the column string B (length m), the vector V_j holds bit
// i-1 = 1 exactly when M(i, j) = M(i-1, j). V_0 is all ones and
//     U = V & match(B[j-1]),  V' = (V + U) | (V - U)
// gives V_j from V_(j-1), the addition carrying across words. The traceback needs no more than
// these vectors: when A[i-1] != B[j-1], M(i, j) is the larger of M(i-1, j) and M(i, j-1), so
// M(i-1, j) >= M(i, j-1) holds exactly when M(i-1, j) = M(i, j), which is bit i-1 of V_j.

#include <immintrin.h>

#include <algorithm>

#include "lcs/plcs.h"
#include "run/run_state.h"

namespace zorvi {

void plcs::buildMatchMasks(const std::string& rows) {
  words_ = (rows.size() + 63) / 64;
  masks_.assign(256 * words_, 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto byte = static_cast<unsigned char>(rows[i]);
    masks_[byte * words_ + i / 64] |= std::uint64_t{1} << (i % 64);
  }
  maskedRows_ = rows;
}

void plcs::initializeMatrix(int a, int b) {
  const std::string& A = state().sequences[a];
  const std::string& B = state().sequences[b];
  // The progressive LCS keeps one row string for a whole pass; its masks are built once.
  if (A.size() != maskedRows_.size() || A != maskedRows_) buildMatchMasks(A);

  const std::size_t m = B.size();
  if (words_ == 0) return;  // an empty row string: the traceback never consults the table
  if (columns_.size() < m * words_) columns_.resize(m * words_);

  // Bits of the last word beyond row n stay set and never carry into a real row: they only
  // receive carries from below, and carries move towards higher bits.
  const std::uint64_t* previous = nullptr;
  for (std::size_t j = 0; j < m; ++j) {
    const std::uint64_t* match = &masks_[static_cast<unsigned char>(B[j]) * words_];
    std::uint64_t* current = &columns_[j * words_];
    unsigned char carry = 0;
    for (std::size_t w = 0; w < words_; ++w) {
      const std::uint64_t v = previous ? previous[w] : ~std::uint64_t{0};
      const std::uint64_t u = v & match[w];
      unsigned long long sum = 0;
      carry = _addcarry_u64(carry, v, u, &sum);
      current[w] = sum | (v - u);
    }
    previous = current;
  }
}

// The traceback from (n, m) to (0, 0): each step hands its column, last column first, to
// `column` as the byte of the first row and the byte of the second. The first case that applies
// decides a step, and a tie consumes a byte of the first sequence. Returns the number of steps.
template <class Column>
std::int64_t plcs::traceBack(const std::string& A, const std::string& B, Column column) const {
  std::size_t i = A.size();
  std::size_t j = B.size();
  std::int64_t steps = 0;
  while (i > 0 || j > 0) {
    if (i == 0) {
      column('-', B[--j]);
    } else if (j == 0) {
      column(A[--i], '-');
    } else if (A[i - 1] == B[j - 1]) {
      --j;
      column(A[--i], B[j]);
    } else if ((columns_[(j - 1) * words_ + (i - 1) / 64] >> ((i - 1) % 64)) & 1) {
      // M(i-1, j) = M(i, j): the tie goes to the first sequence, the gap into the second row.
      column(A[--i], '-');
    } else {
      column('-', B[--j]);
    }
    ++steps;
  }
  return steps;
}

void plcs::getLCS(int a, int b) {
  const std::string& A = state().sequences[a];
  const std::string& B = state().sequences[b];
  alnRow1.clear();
  alnRow2.clear();
  alnRow1.reserve(A.size() + B.size());
  alnRow2.reserve(A.size() + B.size());
  const std::int64_t steps = traceBack(A, B, [this](char x, char y) {
    alnRow1.push_back(x);
    alnRow2.push_back(y);
  });
  std::reverse(alnRow1.begin(), alnRow1.end());
  std::reverse(alnRow2.begin(), alnRow2.end());
  alnLength = static_cast<std::int32_t>(steps);

  std::string& lcs = state().lcs;
  lcs.clear();
  for (std::size_t k = 0; k < alnRow1.size(); ++k) {
    if (alnRow1[k] == alnRow2[k]) lcs.push_back(alnRow1[k]);
  }
}

void plcs::pairLcs(int a, int b) {
  const std::string& A = state().sequences[a];
  const std::string& B = state().sequences[b];
  std::string& lcs = state().lcs;
  if (A == B) {
    // Two equal strings: every step of the traceback matches, and the LCS is the string.
    lcs = A;
    return;
  }
  initializeMatrix(a, b);
  lcs.clear();
  traceBack(A, B, [&lcs](char x, char y) {
    if (x == y) lcs.push_back(x);
  });
  std::reverse(lcs.begin(), lcs.end());
}

}  // namespace zorvi
