#pragma once
// Bit masks over 16 bytes, for the gap tally and the block-shift filters: which bytes are gaps,
// and where one row's letter equals another row's byte. Each kernel reads the bytes it is handed
// and nothing else. The SSE2 form is the one used where the build holds vector code (every
// x86-64 processor has SSE2, so nothing is asked at run time); the scalar form is always there
// and gives the same bits. The kernels are inline: they run once per window of a sweep, where an
// indirect call would cost more than the kernel.

#include <cstddef>
#include <cstdint>

#if ZORVI_SIMD && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace zorvi {

// Whether the build holds the SSE2 forms; the callers take their 16-byte paths only then.
#if ZORVI_SIMD && defined(__x86_64__)
inline constexpr bool kByteMaskVectors = true;
#else
inline constexpr bool kByteMaskVectors = false;
#endif

// Bit j set when p[j] is '-'.
// p: 16 readable bytes
inline std::uint32_t dashMask16Scalar(const char* p) {
  std::uint32_t bits = 0;
  for (int j = 0; j < 16; ++j) bits |= static_cast<std::uint32_t>(p[j] == '-') << j;
  return bits;
}

// Bit j set when ref[j] is a letter (not '-') and equals other[j].
// ref: 16 readable bytes of the reference row
// other: 16 readable bytes of the row compared with it
inline std::uint32_t letterMatchMask16Scalar(const char* ref, const char* other) {
  std::uint32_t bits = 0;
  for (int j = 0; j < 16; ++j) {
    bits |= static_cast<std::uint32_t>(ref[j] != '-' && ref[j] == other[j]) << j;
  }
  return bits;
}

#if ZORVI_SIMD && defined(__x86_64__)
inline std::uint32_t dashMask16Sse2(const char* p) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('-'))));
}

inline std::uint32_t letterMatchMask16Sse2(const char* ref, const char* other) {
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref));
  const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other));
  const __m128i gap = _mm_cmpeq_epi8(r, _mm_set1_epi8('-'));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(gap, _mm_cmpeq_epi8(r, m))));
}
#endif

// The form this build uses.
inline std::uint32_t dashMask16(const char* p) {
#if ZORVI_SIMD && defined(__x86_64__)
  return dashMask16Sse2(p);
#else
  return dashMask16Scalar(p);
#endif
}

inline std::uint32_t letterMatchMask16(const char* ref, const char* other) {
#if ZORVI_SIMD && defined(__x86_64__)
  return letterMatchMask16Sse2(ref, other);
#else
  return letterMatchMask16Scalar(ref, other);
#endif
}

// Bit k set when p[k] is '-', for the n bytes at p.
// p: n readable bytes
// n: at most 64
inline std::uint64_t gapBits(const char* p, std::size_t n) {
  std::uint64_t bits = 0;
  std::size_t k = 0;
  if constexpr (kByteMaskVectors) {
    for (; k + 16 <= n; k += 16) bits |= static_cast<std::uint64_t>(dashMask16(p + k)) << k;
  }
  for (; k < n; ++k) bits |= static_cast<std::uint64_t>(p[k] == '-') << k;
  return bits;
}

}  // namespace zorvi
