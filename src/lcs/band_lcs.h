#pragma once
// The LCS of one pair from a diagonal band of its bit-parallel table, proven equal to the LCS
// of the whole table or given up.
//
// Column j keeps only the words of rows near the diagonal: matches outside them are left out,
// which is the table of a pair with fewer matches, so its values never exceed the whole
// table's. A path that uses a match outside the band must pass cells whose offset j - i lies
// outside [lo, hi], and each unit of offset costs a gap. When every such path ends with fewer
// matches than the band's best, the band's traceback is the whole table's, step for step, as
// long as it stays within the band's words (bandLcs says why).
// Two strings that differ by few gaps need a narrow band; when the proof fails, the caller
// widens the band or fills the whole table.

#include <cstddef>
#include <cstdint>
#include <string>

#include "lcs/bit_columns.h"

namespace zorvi {

// Row strings of at least this many words try a band before the whole table: below it the
// whole table costs little more than a band.
inline constexpr std::size_t kBandWords = 8;

// A band of the table of a row string of n bytes against a column string of m bytes.
struct Band {
  std::size_t words = 0;   // 64-bit words of a whole column
  std::size_t width = 0;   // words kept per column, at most `words`
  std::size_t stride = 0;  // width + 1: a kept column ends with one all-ones word
  std::int64_t lo = 0;     // the offsets j - i the band holds: lo <= min(0, m - n) ...
  std::int64_t hi = 0;     // ... and hi >= max(0, m - n)

  // The band of offsets from min(0, m - n) - extra to max(0, m - n) + extra.
  static Band around(std::size_t n, std::size_t m, std::size_t extra);

  // The first word kept in column j (0 to m; column 0 is V_0); it never falls as j grows, and
  // by at most one word from one column to the next.
  std::size_t first(std::size_t j) const {
    const std::size_t below =
        j >= static_cast<std::size_t>(hi) + 1 ? (j - static_cast<std::size_t>(hi) - 1) / 64 : 0;
    return below < words - width ? below : words - width;
  }
};

// The fewest gaps of any path from (0, 0) to (x, y) through a cell whose offset lies outside
// [band.lo, band.hi].
std::int64_t gapsOutside(const Band& band, std::int64_t x, std::int64_t y);

// The band's vectors V_(from+1) to V_to from V_from: of column j, the words from
// band.first(j) on and below `top`.
//   masks   the byte masks of the first sequence (bit i of mask x: it holds x at i)
//   band    the band of kept words and the stride of a column's words in `out`
//   B       the second sequence; column j reads its letter B[j - 1]
//   from    the column given in `before` (0: V_0)
//   to      the last column filled
//   top     the words of each column filled: those below `top`
//   before  V_from's words, or nullptr for V_0
//   out     column j at out + (j - from - 1) * band.stride
void fillBand(const RowMasks& masks, const Band& band, const std::string& B, std::size_t from,
              std::size_t to, std::size_t top, const std::uint64_t* before, std::uint64_t* out);
// The same, one word at a time: the form without AVX2, and the plain twin.
void fillBandScalar(const RowMasks& masks, const Band& band, const std::string& B, std::size_t from,
                    std::size_t to, std::size_t top, const std::uint64_t* before,
                    std::uint64_t* out);
#if ZORVI_SIMD && defined(__x86_64__)
// The same, four words at a time; needs AVX2.
void fillBandVector(const RowMasks& masks, const Band& band, const std::string& B, std::size_t from,
                    std::size_t to, std::size_t top, const std::uint64_t* before,
                    std::uint64_t* out);
#endif

// What pairLcs leaves in lcs, computed in `band`, or false (lcs then holds no result) when the
// band cannot prove its path is the whole table's. The vectors take at most `budgetBytes`
// when they fit; else blocks of columns are computed again during the traceback.
bool bandLcs(const RowMasks& masks, const std::string& B, const Band& band, std::size_t budgetBytes,
             PairScratch& scratch, std::string& lcs);

// The extra offsets a first band for this pair should try, from the gaps of a longest common
// subsequence of the two strings' first few thousand bytes, scaled to the whole lengths.
std::size_t bandExtraEstimate(const RowMasks& masks, const std::string& B);

}  // namespace zorvi
