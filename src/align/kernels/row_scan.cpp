// The move guard's row pass (align/kernels/row_scan.h), scalar and SSE2.

#include "align/kernels/row_scan.h"

#if ZORVI_SIMD && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "align/substitution.h"

namespace zorvi {

namespace {

// Takes its start column from the caller, so the scalar form runs it over a whole row and the SSE2
// form only over the columns left after its last full block.
void scanTail(const char* text, std::size_t c, std::size_t width, std::uint8_t* gapsOnly,
              std::size_t& gaps, std::size_t& dnaLetters) {
  for (; c < width; ++c) {
    const bool gap = text[c] == '-';
    // A flag cleared by one row stays cleared, so the caller sets all flags to 1 before the first
    // row.
    gapsOnly[c] &= static_cast<std::uint8_t>(gap);
    gaps += gap;
    dnaLetters += isDnaLetter(text[c]);
  }
}

}  // namespace

void scanRowScalar(const char* text, std::size_t width, std::uint8_t* gapsOnly, std::size_t& gaps,
                   std::size_t& dnaLetters) {
  scanTail(text, 0, width, gapsOnly, gaps, dnaLetters);
}

#if ZORVI_SIMD && defined(__x86_64__)
void scanRowSse2(const char* text, std::size_t width, std::uint8_t* gapsOnly, std::size_t& gaps,
                 std::size_t& dnaLetters) {
  const __m128i dash = _mm_set1_epi8('-');
  const __m128i one = _mm_set1_epi8(1);
  std::size_t c = 0;
  // Only full blocks, so no load or store passes the row's end: width 35 gives blocks at 0 and 16
  // and leaves columns 32 to 34.
  for (; c + 16 <= width; c += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + c));
    const __m128i gap = _mm_cmpeq_epi8(v, dash);
    __m128i dna = _mm_cmpeq_epi8(v, _mm_set1_epi8('A'));
    // These letters must stay those of isDnaLetter, or blocks and tail would count differently.
    for (const char b : {'C', 'G', 'T', 'U', 'N'}) {
      dna = _mm_or_si128(dna, _mm_cmpeq_epi8(v, _mm_set1_epi8(b)));
    }
    auto* at = reinterpret_cast<__m128i*>(gapsOnly + c);
    // A match is 0xFF in its byte; masking with one keeps the flags 0 or 1, which MoveGuard sums.
    _mm_storeu_si128(at, _mm_and_si128(_mm_loadu_si128(at), _mm_and_si128(gap, one)));
    // The mask has one bit per column, so its popcount is the block's gaps, 0 to 16.
    gaps +=
        static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(gap))));
    dnaLetters +=
        static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(dna))));
  }
  scanTail(text, c, width, gapsOnly, gaps, dnaLetters);
}
#endif

}  // namespace zorvi
