// The column fill with four words of a column at a time in one AVX2 register.
//
// Within the four words the additions run side by side without their carries; each word then
// either generates a carry out of its top bit (the top bit of u | (v & ~(v + u)), as u lies
// within v) or passes an incoming one on (v + u all ones). With the generate bits G and the
// pass bits P of the four words as 4-bit numbers, the carries into the words are the carries of
// the 4-bit sum (G | P) + G + c_in, which one scalar addition resolves, and bit 4 of that sum is
// the carry into the next four words. The vectors are exactly those of the word-by-word form.
// The band fill (lcs/band_lcs.h) runs the same column step on the band's words.

// A build without vector code (ZORVI_SIMD off, or another processor) compiles none of it.

#if ZORVI_SIMD && defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "lcs/band_lcs.h"
#include "lcs/bit_columns.h"

namespace zorvi {

namespace {

// Lane k of entry c is all ones when bit k of c is set: the carries into four words as a vector.
struct alignas(32) CarryLanes {
  std::array<std::array<std::uint64_t, 4>, 16> lanes;
};

constexpr CarryLanes carryLanes() {
  CarryLanes t{};
  for (unsigned c = 0; c < 16; ++c) {
    for (unsigned k = 0; k < 4; ++k) t.lanes[c][k] = ((c >> k) & 1) ? ~std::uint64_t{0} : 0;
  }
  return t;
}

constexpr CarryLanes kCarryLanes = carryLanes();

// One column: words 0 to used-1 of `current` from the same words of `previous` and `match`.
__attribute__((target("avx2"), always_inline)) inline void columnStep(const std::uint64_t* previous,
                                                                      const std::uint64_t* match,
                                                                      std::uint64_t* current,
                                                                      std::size_t used) {
  const __m256i ones = _mm256_set1_epi64x(-1);
  unsigned carry = 0;
  std::size_t w = 0;
  for (; w + 4 <= used; w += 4) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(previous + w));
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(match + w));
    const __m256i u = _mm256_and_si256(v, m);
    const __m256i s = _mm256_add_epi64(v, u);
    const auto generated = static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_or_si256(u, _mm256_andnot_si256(s, v)))));
    const auto passed =
        static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(s, ones))));
    const unsigned either = generated | passed;
    const unsigned sum = either + generated + carry;
    const unsigned into = (sum ^ either ^ generated) & 15;  // carries into the four words
    carry = sum >> 4;
    const __m256i in =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kCarryLanes.lanes[into].data()));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(current + w),
                        _mm256_or_si256(_mm256_sub_epi64(s, in), _mm256_andnot_si256(u, v)));
  }
  stepWords(previous, match, current, w, used, static_cast<unsigned char>(carry));
}

}  // namespace

__attribute__((target("avx2"))) void fillColumnsVector(const RowMasks& masks, std::size_t used,
                                                       const std::string& B, std::size_t from,
                                                       std::size_t to, const std::uint64_t* before,
                                                       std::uint64_t* out) {
  if (used == 0 || from >= to) return;
  const std::size_t words = masks.words;
  if (before == nullptr) {
    // V_0 is all ones: the first column is the word-by-word form's, then the rest follow it.
    fillColumnsScalar(masks, used, B, from, from + 1, nullptr, out);
    before = out;
    ++from;
    out += words;
  }
  const std::uint64_t* previous = before;
  for (std::size_t j = from; j < to; ++j) {
    std::uint64_t* current = out + (j - from) * words;
    columnStep(previous, masks.match(B[j]), current, used);
    previous = current;
  }
}

__attribute__((target("avx2"))) void fillBandVector(const RowMasks& masks, const Band& band,
                                                    const std::string& B, std::size_t from,
                                                    std::size_t to, std::size_t top,
                                                    const std::uint64_t* before,
                                                    std::uint64_t* out) {
  if (from >= to) return;
  if (before == nullptr) {
    fillBandScalar(masks, band, B, from, from + 1, top, nullptr, out);
    before = out;
    ++from;
    out += band.stride;
  }
  const std::uint64_t* previous = before;
  std::size_t previousFirst = band.first(from);
  for (std::size_t j = from; j < to; ++j) {
    const std::size_t first = band.first(j + 1);
    std::uint64_t* current = out + (j - from) * band.stride;
    const std::size_t used = top > first ? std::min(band.width, top - first) : 0;
    // The column before keeps its words from previousFirst on, and one all-ones word past them
    // for the word that enters the band when it moves down.
    columnStep(previous + (first - previousFirst), masks.match(B[j]) + first, current, used);
    current[band.width] = ~std::uint64_t{0};
    previous = current;
    previousFirst = first;
  }
}

}  // namespace zorvi

#endif  // ZORVI_SIMD && defined(__x86_64__)
