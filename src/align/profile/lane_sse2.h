#pragma once
// Four floats in one SSE2 register as a lane of width 4: the same operations as ScalarLane
// (lane_scalar.h), lane by lane, so the recurrence written once over a lane (gotoh_row.h) gives
// the same bits in either. Compiled only in a build with vector code on x86-64, where every
// processor has SSE2.

#if ZORVI_SIMD && defined(__x86_64__)

#include <emmintrin.h>

#include <cstring>

namespace zorvi::profile {

struct Sse2Lane {
  using Value = __m128;
  using Mask = __m128;    // all ones where the comparison holds
  using State = __m128i;  // 0, 1 or 2 in each 32-bit lane
  static constexpr int kWidth = 4;

  static Value broadcast(float v) { return _mm_set1_ps(v); }
  static Value load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, Value v) { _mm_storeu_ps(p, v); }
  static Value add(Value a, Value b) { return _mm_add_ps(a, b); }
  static Value sub(Value a, Value b) { return _mm_sub_ps(a, b); }
  static Value mul(Value a, Value b) { return _mm_mul_ps(a, b); }
  static Mask greater(Value a, Value b) { return _mm_cmpgt_ps(a, b); }
  static Value select(Mask take, Value yes, Value no) {
    return _mm_or_ps(_mm_and_ps(take, yes), _mm_andnot_ps(take, no));
  }
  static State choose(Mask first, Mask second) {
    const __m128i f = _mm_castps_si128(first);
    const __m128i s = _mm_castps_si128(second);
    return _mm_or_si128(_mm_and_si128(s, _mm_set1_epi32(2)),
                        _mm_andnot_si128(s, _mm_and_si128(f, _mm_set1_epi32(1))));
  }
  // Four traceback bytes: the 32-bit lanes narrowed to bytes (each value fits in 4 bits).
  static void storeTrace(unsigned char* p, State m, State x) {
    const __m128i t = _mm_or_si128(m, _mm_slli_epi32(x, 2));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(t, t), _mm_setzero_si128());
    const int packed = _mm_cvtsi128_si32(bytes);
    std::memcpy(p, &packed, 4);
  }
};

}  // namespace zorvi::profile

#endif
