#include "align/profile/pair_hmm_rows.h"

#include <algorithm>

#if ZORVI_SIMD && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace zorvi::profile {

float largestCellPlain(const float* r0, const float* r1, const float* r2, std::size_t from,
                       std::size_t to) {
  float top = 0;
  for (std::size_t j = from; j <= to; ++j)
    top = std::max(top, std::max(r0[j], std::max(r1[j], r2[j])));
  return top;
}

float largestCell(const float* r0, const float* r1, const float* r2, std::size_t from,
                  std::size_t to) {
#if ZORVI_SIMD && defined(__x86_64__)
  // Two registers of four running maxima; the cells left over one by one. max_ps(v, t) is
  // v > t ? v : t, std::max(t, v) operand for operand.
  const auto three = [&](std::size_t c) {
    const __m128 m12 = _mm_max_ps(_mm_loadu_ps(r2 + c), _mm_loadu_ps(r1 + c));
    return _mm_max_ps(m12, _mm_loadu_ps(r0 + c));
  };
  __m128 t0 = _mm_setzero_ps();
  __m128 t1 = _mm_setzero_ps();
  std::size_t j = from;
  for (; j + 7 <= to; j += 8) {
    t0 = _mm_max_ps(three(j), t0);
    t1 = _mm_max_ps(three(j + 4), t1);
  }
  float lanes[4];
  _mm_storeu_ps(lanes, _mm_max_ps(t1, t0));
  float top = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
  for (; j <= to; ++j) top = std::max(top, std::max(r0[j], std::max(r1[j], r2[j])));
  return top;
#else
  return largestCellPlain(r0, r1, r2, from, to);
#endif
}

}  // namespace zorvi::profile
