#pragma once
// One pass over a row for the move guard: which columns hold a gap, and how many gaps and DNA
// letters (those of isDnaLetter: A C G T U N) the row holds. Reads only the row it is handed and
// writes only `gapsOnly` and the two counts; the SSE2 form takes 16 columns at a time, the
// scalar form one, with the same results. align/kernels/align_kernels.h chooses between them.

#include <cstddef>
#include <cstdint>

namespace zorvi {

// gapsOnly[c] &= (text[c] == '-') for every c < width; adds the row's gaps to `gaps` and its DNA
// letters to `dnaLetters`.
// text: the row, width bytes
// width: columns
// gapsOnly: width flags (0 or 1), cleared where the row holds no gap
// gaps, dnaLetters: running totals, added to
using ScanRowKernel = void (*)(const char* text, std::size_t width, std::uint8_t* gapsOnly,
                               std::size_t& gaps, std::size_t& dnaLetters);

void scanRowScalar(const char* text, std::size_t width, std::uint8_t* gapsOnly, std::size_t& gaps,
                   std::size_t& dnaLetters);
#if ZORVI_SIMD && defined(__x86_64__)
void scanRowSse2(const char* text, std::size_t width, std::uint8_t* gapsOnly, std::size_t& gaps,
                 std::size_t& dnaLetters);
#endif

}  // namespace zorvi
