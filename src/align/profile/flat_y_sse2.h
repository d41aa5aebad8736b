#pragma once
// Y of one row of a table whose gaps cost the same in every column (the library joins' tables),
// four columns at a time in SSE2 registers. Y reads its left neighbour:
//   y[j] = max(m[j-1] - open, x[j-1] - open, y[j-1]) - extend,
// and since subtracting one number keeps the order of any two, y[j] is the largest of
// (v[k] - extend) - extend ... (j - k + 1 subtractions, in turn) over k <= j, v[k] the larger of
// m[k-1] - open and x[k-1] - open, and of y[0] so reduced: a running maximum that four lanes
// take in two shifted steps, each value from the same subtractions in the same order as one
// column at a time takes them. So y and the trace are those of fillY (profile_row.h) with
// these costs in every column and a share of 1, bit for bit. Compiled only in a build with
// vector code on x86-64.

#if ZORVI_SIMD && defined(__x86_64__)

#include <emmintrin.h>

#include <cstring>

#include "align/profile/lane_scalar.h"
#include "align/profile/profile_row.h"

namespace zorvi::profile {

struct FlatYRow {
  const float* m;  // M and X of this row
  const float* x;
  float* y;  // Y of this row: y[0] is read, y[1..columns] written
  float open;
  float extend;
  int columns;
  unsigned char* trace;  // bits 4-5 of bytes 1..columns or'ed in
};

// Free extension (extend 0) takes no subtraction at all: taking 0 off leaves every float as
// it is, so the values are the same.
template <bool kFree>
inline void fillFlatYWith(const FlatYRow& r) {
  const float* m = r.m;
  const float* x = r.x;
  float* y = r.y;
  unsigned char* trace = r.trace;
  const int columns = r.columns;
  const float extend = r.extend;
  const __m128 o = _mm_set1_ps(r.open);
  const __m128 e = _mm_set1_ps(extend);
  const float inf = __builtin_inff();
  // Minus infinity shifted in where a lane has no left neighbour in the register: it never
  // wins, and stays itself under every subtraction.
  const __m128 low1 = _mm_setr_ps(-inf, 0.0f, 0.0f, 0.0f);
  const __m128 low2 = _mm_setr_ps(-inf, -inf, 0.0f, 0.0f);
  const auto shift1 = [&](__m128 v) {
    return _mm_or_ps(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)), low1);
  };
  const auto greaterOf = [](__m128 left, __m128 own) {
    // The left one only where strictly greater, as a cell takes its own first on a tie.
    const __m128 take = _mm_cmpgt_ps(left, own);
    return _mm_or_ps(_mm_and_ps(take, left), _mm_andnot_ps(take, own));
  };
  const auto reduce = [&](__m128 v) { return kFree ? v : _mm_sub_ps(v, e); };
  float left = y[0];
  int j = 1;
  for (; j + 4 <= columns + 1; j += 4) {
    const __m128 mo = _mm_sub_ps(_mm_loadu_ps(m + j - 1), o);
    const __m128 xo = _mm_sub_ps(_mm_loadu_ps(x + j - 1), o);
    const __m128 takeX = _mm_cmpgt_ps(xo, mo);
    const __m128 v = _mm_or_ps(_mm_and_ps(takeX, xo), _mm_andnot_ps(takeX, mo));
    const __m128 own = reduce(v);
    // Each lane's best over itself and the one before, then over those and the two before.
    const __m128 s1 = greaterOf(reduce(shift1(own)), own);
    const __m128 shifted2 =
        _mm_or_ps(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(s1), 8)), low2);
    const __m128 s2 = greaterOf(reduce(reduce(shifted2)), s1);
    // The row's Y to the left, reduced once for every column it passes.
    __m128 carried;
    if constexpr (kFree) {
      carried = _mm_set1_ps(left);
    } else {
      const float c1 = left - extend;
      const float c2 = c1 - extend;
      const float c3 = c2 - extend;
      const float c4 = c3 - extend;
      carried = _mm_setr_ps(c1, c2, c3, c4);
    }
    const __m128 yv = greaterOf(carried, s2);
    _mm_storeu_ps(y + j, yv);
    // Each column's predecessor, as best3 takes it: Y where its left neighbour beats both.
    const __m128 before = _mm_move_ss(shift1(yv), _mm_set_ss(left));
    const __m128 takeY = _mm_cmpgt_ps(before, v);
    const __m128i from = _mm_or_si128(
        _mm_and_si128(_mm_castps_si128(takeY), _mm_set1_epi32(2)),
        _mm_andnot_si128(_mm_castps_si128(takeY),
                         _mm_and_si128(_mm_castps_si128(takeX), _mm_set1_epi32(1))));
    const __m128i bits = _mm_slli_epi32(from, 4);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(bits, bits), _mm_setzero_si128());
    int packed = _mm_cvtsi128_si32(bytes);
    int old;
    std::memcpy(&old, trace + j, 4);
    packed |= old;
    std::memcpy(trace + j, &packed, 4);
    left = _mm_cvtss_f32(_mm_shuffle_ps(yv, yv, _MM_SHUFFLE(3, 3, 3, 3)));
  }
  const float open = r.open;
  for (; j <= columns; ++j) {
    ScalarLane::State ty;
    const float v = best3<ScalarLane>(m[j - 1] - open, x[j - 1] - open, left, ty);
    y[j] = left = v - extend;
    trace[j] = static_cast<unsigned char>(trace[j] | (ty << 4));
  }
}

inline void fillFlatY(const FlatYRow& r) {
  if (r.extend == 0.0f) {
    fillFlatYWith<true>(r);
  } else {
    fillFlatYWith<false>(r);
  }
}

}  // namespace zorvi::profile

#endif
