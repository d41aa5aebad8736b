// The group fill: four pairs' column vectors in the lanes of one AVX2 register (lcs/pair_group.h);
// in a build without vector code, the same lanes one after another.

#include "lcs/pair_group.h"

#if ZORVI_SIMD && defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>

namespace zorvi {

namespace {

constexpr std::size_t L = kGroupLanes;

#if ZORVI_SIMD && defined(__x86_64__)

#define ZORVI_AVX2 __attribute__((target("avx2"), always_inline)) inline

ZORVI_AVX2 __m256i load(const std::uint64_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Word w of the four lanes: v from the column before (all ones for V_0), m the match words.
ZORVI_AVX2 void advance(const std::uint64_t* previous, std::uint64_t* current, std::size_t w,
                        __m256i& carry, __m256i m) {
  const __m256i ones = _mm256_set1_epi64x(-1);
  const __m256i v = previous ? load(previous + w * L) : ones;
  const __m256i u = _mm256_and_si256(v, m);
  const __m256i s = _mm256_add_epi64(v, u);
  const __m256i generated =
      _mm256_cmpgt_epi64(_mm256_setzero_si256(), _mm256_or_si256(u, _mm256_andnot_si256(s, v)));
  const __m256i passed = _mm256_cmpeq_epi64(s, ones);
  const __m256i sum = _mm256_sub_epi64(s, carry);
  carry = _mm256_or_si256(generated, _mm256_and_si256(passed, carry));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(current + w * L),
                      _mm256_or_si256(sum, _mm256_andnot_si256(u, v)));
}

// Computes the vectors of columns from to to-1 (column indices of the longest string) for every
// lane from the vectors before them (`before`, nullptr for V_0), words 0 to used-1 of each; word
// w of lane k of column from+c goes to out[(c * words + w) * L + k]. A lane whose string has
// ended matches no row there, so its vector stays as it was.
//
// The addition carries across words in each lane: v + u generates a carry out of its top bit
// when the top bit of u | (v & ~(v + u)) is set (u lies within v), and passes an incoming carry
// on exactly when v + u is all ones.
__attribute__((target("avx2"))) void fillGroup(const RowMasks& masks, std::size_t used,
                                               const std::string* const* B, std::size_t lanes,
                                               std::size_t from, std::size_t to,
                                               const std::uint64_t* before, std::uint64_t* out) {
  const std::size_t words = masks.words;
  const std::uint64_t* bits = masks.bits.data();
  const std::uint64_t* previous = before;
  for (std::size_t j = from; j < to; ++j) {
    std::array<const std::uint64_t*, L> match;
    for (std::size_t k = 0; k < L; ++k) {
      const std::size_t byte = k < lanes && j < B[k]->size()
                                   ? static_cast<unsigned char>((*B[k])[j])
                                   : RowMasks::kNoMatch;
      match[k] = bits + byte * words;
    }
    std::uint64_t* current = out + (j - from) * words * L;
    __m256i carry = _mm256_setzero_si256();  // all ones in a lane that carries into the next word
    std::size_t w = 0;
    // Four words of every lane's mask at a time, turned into four vectors of one word each.
    for (; w + 4 <= used; w += 4) {
      const __m256i m0 = load(match[0] + w);
      const __m256i m1 = load(match[1] + w);
      const __m256i m2 = load(match[2] + w);
      const __m256i m3 = load(match[3] + w);
      const __m256i lo01 = _mm256_unpacklo_epi64(m0, m1);
      const __m256i hi01 = _mm256_unpackhi_epi64(m0, m1);
      const __m256i lo23 = _mm256_unpacklo_epi64(m2, m3);
      const __m256i hi23 = _mm256_unpackhi_epi64(m2, m3);
      advance(previous, current, w, carry, _mm256_permute2x128_si256(lo01, lo23, 0x20));
      advance(previous, current, w + 1, carry, _mm256_permute2x128_si256(hi01, hi23, 0x20));
      advance(previous, current, w + 2, carry, _mm256_permute2x128_si256(lo01, lo23, 0x31));
      advance(previous, current, w + 3, carry, _mm256_permute2x128_si256(hi01, hi23, 0x31));
    }
    for (; w < used; ++w) {
      const __m256i m = _mm256_set_epi64x(
          static_cast<long long>(match[3][w]), static_cast<long long>(match[2][w]),
          static_cast<long long>(match[1][w]), static_cast<long long>(match[0][w]));
      advance(previous, current, w, carry, m);
    }
    previous = current;
  }
}

#undef ZORVI_AVX2

#else

// The vectors of fillGroup above, each lane's words one at a time as stepWords adds them.
void fillGroup(const RowMasks& masks, std::size_t used, const std::string* const* B,
               std::size_t lanes, std::size_t from, std::size_t to, const std::uint64_t* before,
               std::uint64_t* out) {
  const std::size_t words = masks.words;
  const std::uint64_t* bits = masks.bits.data();
  const std::uint64_t* previous = before;
  for (std::size_t j = from; j < to; ++j) {
    std::uint64_t* current = out + (j - from) * words * L;
    for (std::size_t k = 0; k < L; ++k) {
      const std::size_t byte = k < lanes && j < B[k]->size()
                                   ? static_cast<unsigned char>((*B[k])[j])
                                   : RowMasks::kNoMatch;
      const std::uint64_t* match = bits + byte * words;
      unsigned char carry = 0;
      for (std::size_t w = 0; w < used; ++w) {
        const std::uint64_t v = previous ? previous[w * L + k] : ~std::uint64_t{0};
        const std::uint64_t u = v & match[w];
        const std::uint64_t partial = v + u;
        const std::uint64_t sum = partial + carry;
        carry = static_cast<unsigned char>((partial < v) | (sum < partial));
        current[w * L + k] = sum | (v - u);
      }
    }
    previous = current;
  }
}

#endif

}  // namespace

std::size_t groupLanesFor(std::size_t pairs, std::size_t threads) {
  threads = std::max<std::size_t>(1, threads);
  std::size_t best = 1;
  double bestCost = double((pairs + threads - 1) / threads);
  for (std::size_t lanes = 2; lanes <= kGroupLanes; ++lanes) {
    const std::size_t groups = (pairs + lanes - 1) / lanes;
    const double cost = double((groups + threads - 1) / threads) * kGroupCost;
    if (cost <= bestCost) {
      best = lanes;
      bestCost = cost;
    }
  }
  return best;
}

void groupLcs(const RowMasks& masks, const std::string* const* B, std::size_t lanes,
              std::size_t budgetBytes, GroupScratch& scratch, std::string* const* lcs) {
  const std::string& A = masks.rows;
  const std::size_t words = masks.words;
  std::size_t m = 0;
  for (std::size_t k = 0; k < lanes; ++k) m = std::max(m, B[k]->size());
  const std::size_t stride = words * L;  // words of one column of the group

  // Every vector kept when the group's table fits the budget, else blocks of about sqrt(m).
  const bool whole = m * stride * sizeof(std::uint64_t) <= budgetBytes;
  const std::size_t k =
      whole ? std::max<std::size_t>(1, m)
            : std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(double(m))));
  const std::size_t blocks = (m + k - 1) / k;
  if (scratch.columns.size() < k * stride) scratch.columns.resize(k * stride);
  std::uint64_t* block = scratch.columns.data();
  if (!whole) {
    if (scratch.checkpoints.size() < blocks * stride) scratch.checkpoints.resize(blocks * stride);
    std::uint64_t* checkpoints = scratch.checkpoints.data();
    std::fill(checkpoints, checkpoints + stride, ~std::uint64_t{0});  // V_0
    for (std::size_t b = 0; b + 1 < blocks; ++b) {
      fillGroup(masks, words, B, lanes, b * k, (b + 1) * k, checkpoints + b * stride, block);
      std::copy(block + (k - 1) * stride, block + k * stride, checkpoints + (b + 1) * stride);
    }
  }

  std::array<std::size_t, L> i{};
  std::array<std::size_t, L> j{};
  for (std::size_t q = 0; q < lanes; ++q) {
    lcs[q]->clear();
    i[q] = A.size();
    j[q] = B[q]->size();
  }
  // The blocks from the last to the first: each lane's traceback walks through a block while
  // its column lies in it, so every block is computed once more, up to the highest row that a
  // lane stands on when entering it.
  for (std::size_t b = blocks; b-- > 0;) {
    const std::size_t first = b * k;
    std::size_t used = 0;
    for (std::size_t q = 0; q < lanes; ++q) {
      if (j[q] > first && i[q] > 0) used = std::max(used, (i[q] - 1) / 64 + 1);
    }
    if (used > 0) {
      const std::uint64_t* start = whole ? nullptr : scratch.checkpoints.data() + b * stride;
      fillGroup(masks, used, B, lanes, first, std::min(m, first + k), start, block);
    }
    for (std::size_t q = 0; q < lanes; ++q) {
      const std::string& Bq = *B[q];
      std::string& out = *lcs[q];
      auto keepsRow = [&](std::size_t row, std::size_t column) {
        return (block[((column - 1 - first) * words + (row - 1) / 64) * L + q] >>
                ((row - 1) % 64)) &
               1;
      };
      auto column = [&out](char x, char y) {
        if (x == y) out.push_back(x);
      };
      while ((i[q] > 0 || j[q] > 0) && (j[q] > first || b == 0)) {
        traceStep(A, Bq, i[q], j[q], keepsRow, column);
      }
    }
  }
  // A group of empty strings has no blocks; their tracebacks only consume the row string.
  for (std::size_t q = 0; q < lanes; ++q) {
    std::string& out = *lcs[q];
    auto never = [](std::size_t, std::size_t) { return false; };
    auto column = [&out](char x, char y) {
      if (x == y) out.push_back(x);
    };
    while (i[q] > 0 || j[q] > 0) traceStep(A, *B[q], i[q], j[q], never, column);
    std::reverse(out.begin(), out.end());
  }
}

}  // namespace zorvi
