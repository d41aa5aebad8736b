// The band of the LCS table: its gap bound, its fill against the word-by-word twin, and its
// LCS against the plain reference, whether the band is wide, narrow or too narrow.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lcs/band_lcs.h"
#include "lcs/random_strings.h"
#include "reference/lcs_reference.h"
#include "run/cpu_features.h"

namespace zorvi {
namespace {

using testing::Strings;

// The least |d| + |delta - d| over every offset d outside the band, by enumeration.
TEST(BandLcs, GapsOutsideIsTheLeastOverEveryOffsetOutsideTheBand) {
  for (std::size_t n : {0, 5, 70, 300}) {
    for (std::size_t m : {0, 3, 70, 310}) {
      for (std::size_t extra : {0, 1, 7, 64}) {
        const Band band = Band::around(n, m, extra);
        for (std::int64_t x = 0; x <= static_cast<std::int64_t>(n); x += 7) {
          for (std::int64_t y = 0; y <= static_cast<std::int64_t>(m); y += 5) {
            std::int64_t want = INT64_MAX;
            for (std::int64_t d = -800; d <= 800; ++d) {
              if (d >= band.lo && d <= band.hi) continue;
              want = std::min(want, std::abs(d) + std::abs((y - x) - d));
            }
            ASSERT_EQ(gapsOutside(band, x, y), want)
                << "n " << n << " m " << m << " extra " << extra << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

// Every column's words cover the rows of the band's offsets and stay within the column.
TEST(BandLcs, ColumnWordsCoverTheBandAndMoveDownByAtMostOne) {
  for (std::size_t n : {1, 64, 65, 1000, 4096}) {
    for (std::size_t m : {1, 63, 900, 5000}) {
      for (std::size_t extra : {0, 30, 200}) {
        const Band band = Band::around(n, m, extra);
        ASSERT_LE(band.width, band.words);
        for (std::size_t j = 1; j <= m; ++j) {
          const std::size_t first = band.first(j);
          ASSERT_LE(first + band.width, band.words);
          ASSERT_LE(first - band.first(j - 1), 1u);
          const std::int64_t top = std::min<std::int64_t>(n, std::int64_t(j) - band.lo) - 1;
          const std::int64_t bottom = std::max<std::int64_t>(0, std::int64_t(j) - band.hi - 1);
          if (top < bottom) continue;
          ASSERT_LE(first, std::size_t(bottom) / 64) << n << " " << m << " " << extra << " " << j;
          ASSERT_GE(first + band.width, std::size_t(top) / 64 + 1);
        }
      }
    }
  }
}

// The vector fill and the word-by-word fill give the same band words, from V_0 and from a
// column in the middle, with and without a top row limit.
TEST(BandLcs, VectorFillEqualsTheWordByWordFill) {
#if !(ZORVI_SIMD && defined(__x86_64__))
  GTEST_SKIP() << "a build without vector kernels";
#else
  if (!cpuFeatures().avx2) GTEST_SKIP() << "no AVX2 here";
  Strings strings(31);
  for (int round = 0; round < 40; ++round) {
    const std::string alphabet = round % 2 ? "AB" : "ACGT-";
    const std::string a = strings.over(alphabet, 200 + strings.below(1500));
    const std::string b = strings.mutated(a, alphabet, 4 + round % 20);
    RowMasks masks;
    masks.buildFor(a);
    const Band band = Band::around(a.size(), b.size(), strings.below(300));
    const std::size_t from = round % 3 == 0 ? 0 : strings.below(b.size());
    std::vector<std::uint64_t> start(band.stride);
    if (from > 0) {
      // A column to start from: the scalar fill's own V_from.
      std::vector<std::uint64_t> upTo(from * band.stride);
      fillBandScalar(masks, band, b, 0, from, band.words, nullptr, upTo.data());
      std::copy(upTo.end() - band.stride, upTo.end(), start.begin());
    }
    const std::size_t top = round % 4 == 0 ? band.words : 1 + strings.below(band.words);
    const std::size_t columns = b.size() - from;
    std::vector<std::uint64_t> scalar(columns * band.stride, 7);
    std::vector<std::uint64_t> vector(columns * band.stride, 7);
    const std::uint64_t* before = from > 0 ? start.data() : nullptr;
    fillBandScalar(masks, band, b, from, b.size(), top, before, scalar.data());
    fillBandVector(masks, band, b, from, b.size(), top, before, vector.data());
    for (std::size_t c = 0; c < columns; ++c) {
      const std::size_t first = band.first(from + c + 1);
      const std::size_t used = top > first ? std::min(band.width, top - first) : 0;
      for (std::size_t w = 0; w < used; ++w) {
        ASSERT_EQ(vector[c * band.stride + w], scalar[c * band.stride + w])
            << "round " << round << " column " << from + c + 1 << " word " << first + w;
      }
    }
  }
#endif
}

// A band either proves its path and gives the reference's LCS, or says it cannot; a band wider
// than any path can stray always proves it. Pairs: close copies, shifted copies (their path runs far
// from the diagonal), unrelated strings, few-letter strings full of ties, strings with '-',
// and detours that leave the diagonal and come back.
TEST(BandLcs, AProvedBandGivesTheReferenceLcs) {
  Strings strings(4242);
  const std::vector<std::string> alphabets = {"ACGT", "AB", "ACDEFGHIKLMNPQRSTVWY", "ACGT-", "A-"};
  int proved = 0;
  int refused = 0;
  for (int round = 0; round < 180; ++round) {
    const std::string& alphabet = alphabets[round % alphabets.size()];
    std::string a = strings.over(alphabet, 500 + strings.below(900));
    std::string b;
    switch (round % 6) {
      case 4:
      case 5: {
        // A detour: the path must leave the diagonal by the length of a piece that only one
        // string holds, then come back past a piece only the other holds.
        const std::string u = strings.over(alphabet, 100 + strings.below(300));
        const std::string v = strings.over(alphabet, 100 + strings.below(400));
        const std::size_t away = 40 + strings.below(round % 6 == 4 ? 200 : 600);
        a = u + std::string(away, 'x') + v;
        b = u + v + std::string(away + strings.below(50), 'y');
        break;
      }
      case 0: b = strings.mutated(a, alphabet, 5 + strings.below(40)); break;
      case 1: b = a.substr(strings.below(300)) + strings.over(alphabet, strings.below(300)); break;
      case 2: b = strings.over(alphabet, 300 + strings.below(1200)); break;
      default: b = strings.runs(alphabet, a.size() + strings.below(200), 90); break;
    }
    const std::string want = testing::referencePairwise(a, b).lcs;
    RowMasks masks;
    masks.buildFor(a);
    PairScratch scratch;
    for (std::size_t extra : {std::size_t{0}, std::size_t{16}, std::size_t{100}, std::size_t{300},
                              bandExtraEstimate(masks, b), a.size() + b.size()}) {
      const Band band = Band::around(a.size(), b.size(), extra);
      for (std::size_t budget : {std::size_t{0}, SIZE_MAX}) {
        std::string got = "stale";
        const bool ok = bandLcs(masks, b, band, budget, scratch, got);
        if (extra >= a.size() + b.size()) {
          ASSERT_TRUE(ok) << "round " << round;
        }
        if (!ok) {
          ++refused;
          continue;
        }
        ++proved;
        ASSERT_EQ(got, want) << "round " << round << " extra " << extra << " budget " << budget;
      }
    }
  }
  // Both outcomes must have been met for the table above to test anything.
  EXPECT_GT(proved, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace zorvi
