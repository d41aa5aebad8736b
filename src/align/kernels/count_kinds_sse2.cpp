// The SSE2 forms of the byte counts (align/kernels/count_kinds.h): 16 columns at a time, one
// compare per counted byte and row, in one-byte lanes. The loops are compiled for each number of
// kinds, so that the counters stay in registers.

#include "align/kernels/count_kinds.h"

#if ZORVI_SIMD && defined(__x86_64__)

#include <emmintrin.h>

#include <algorithm>
#include <type_traits>

namespace zorvi {

namespace {

// Calls count(std::integral_constant<std::size_t, N>{}) for N = kinds (1 to 8); false for any
// other number.
template <class Count>
bool forKinds(std::size_t kinds, Count count) {
  switch (kinds) {
    case 1: count(std::integral_constant<std::size_t, 1>{}); return true;
    case 2: count(std::integral_constant<std::size_t, 2>{}); return true;
    case 3: count(std::integral_constant<std::size_t, 3>{}); return true;
    case 4: count(std::integral_constant<std::size_t, 4>{}); return true;
    case 5: count(std::integral_constant<std::size_t, 5>{}); return true;
    case 6: count(std::integral_constant<std::size_t, 6>{}); return true;
    case 7: count(std::integral_constant<std::size_t, 7>{}); return true;
    case 8: count(std::integral_constant<std::size_t, 8>{}); return true;
    default: return false;
  }
}

template <std::size_t N>
void countTile(const char* const* rows, int rowCount, std::size_t from, const std::uint8_t* kinds,
               std::uint8_t (*counts)[kKindTile]) {
  for (std::size_t v = 0; v < kKindTile; v += 16) {
    __m128i n[N];
    __m128i byte[N];
    for (std::size_t k = 0; k < N; ++k) {
      n[k] = _mm_setzero_si128();
      byte[k] = _mm_set1_epi8(static_cast<char>(kinds[k]));
    }
    for (int r = 0; r < rowCount; ++r) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + from + v));
      for (std::size_t k = 0; k < N; ++k) n[k] = _mm_sub_epi8(n[k], _mm_cmpeq_epi8(x, byte[k]));
    }
    for (std::size_t k = 0; k < N; ++k) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(counts[k] + v), n[k]);
    }
  }
}

// The rows are taken in runs short enough for one-byte counters, and a run's rows, 64 bytes each,
// stay in the first-level cache while its four strips are counted. A tile narrower than
// kKindTile ends in a strip that overlaps the one before; only its columns not counted yet are
// added.
template <std::size_t N>
void countWideTile(const char* const* rows, int rowCount, std::size_t from, std::size_t columns,
                   const std::uint8_t* kinds, std::uint32_t (*counts)[kKindTile]) {
  constexpr int kRun = 255;
  for (std::size_t k = 0; k < N; ++k) std::fill_n(counts[k], kKindTile, 0u);
  for (int first = 0; first < rowCount; first += kRun) {
    const int last = std::min(rowCount, first + kRun);
    for (std::size_t strip = 0; strip < columns; strip += 16) {
      const std::size_t v = std::min(strip, columns - 16);
      __m128i n[N];
      __m128i byte[N];
      for (std::size_t k = 0; k < N; ++k) {
        n[k] = _mm_setzero_si128();
        byte[k] = _mm_set1_epi8(static_cast<char>(kinds[k]));
      }
      for (int r = first; r < last; ++r) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + from + v));
        for (std::size_t k = 0; k < N; ++k) n[k] = _mm_sub_epi8(n[k], _mm_cmpeq_epi8(x, byte[k]));
      }
      for (std::size_t k = 0; k < N; ++k) {
        alignas(16) std::uint8_t run[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(run), n[k]);
        for (std::size_t j = strip - v; j < 16; ++j) counts[k][v + j] += run[j];
      }
    }
  }
}

}  // namespace

bool countKindsSse2(const char* const* rows, int rowCount, std::size_t from,
                    const std::uint8_t* kinds, std::size_t kindCount,
                    std::uint8_t (*counts)[kKindTile]) {
  return forKinds(kindCount, [&](auto n) {
    countTile<decltype(n)::value>(rows, rowCount, from, kinds, counts);
  });
}

bool countKindsWideSse2(const char* const* rows, int rowCount, std::size_t from,
                        std::size_t columns, const std::uint8_t* kinds, std::size_t kindCount,
                        std::uint32_t (*counts)[kKindTile]) {
  return forKinds(kindCount, [&](auto n) {
    countWideTile<decltype(n)::value>(rows, rowCount, from, columns, kinds, counts);
  });
}

}  // namespace zorvi

#endif
