// Counts beyond 2^24: a float that is incremented by one stops growing at 2^24, so the column
// counts (F1, F2) and the gap count (F5) are counted as integers and made single-precision once.
// The alignments here are some 2^24 columns wide, a few rows each.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "align/population.h"
#include "run/run_state.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

// Just past 2^24, and odd: the nearest float of the true count is 2^24 + 4, while a float sum of
// ones would stop at 2^24.
constexpr std::int64_t kWidth = (std::int64_t{1} << 24) + 5;

float single(std::int64_t count) { return static_cast<float>(count); }

struct WideCase {
  const char* name;
  std::vector<std::string> rows;
  float F1, F2, F3, F4, F5;
};

TEST(WideCounts, AreTheNearestFloatsOfTheExactCounts) {
  const std::size_t width = static_cast<std::size_t>(kWidth);
  const std::string letters(width, 'A');
  const std::string gaps(width, '-');
  // Half the columns gapped in one row, the other half in the other: every column is gapped once.
  const std::string firstHalfGapped = gaps.substr(0, width / 2) + letters.substr(width / 2);
  const std::string secondHalfGapped = letters.substr(0, width / 2) + gaps.substr(width / 2);
  ASSERT_EQ(single(kWidth), 16777220.0f);
  const std::vector<WideCase> cases = {
      // One row: every column gap-free and identical.
      {"one row", {letters}, single(kWidth), single(kWidth), 0, single(kWidth), 0},
      {"two equal rows",
       {letters, letters},
       single(kWidth),
       single(kWidth),
       single(kWidth),
       single(kWidth) + single(kWidth),
       0},
      // A letter against a gap in every column: every gap counted.
      {"letters over gaps",
       {letters, gaps},
       0,
       0,
       single(-2 * kWidth),
       single(kWidth) + single(-2 * kWidth),
       single(kWidth)},
      {"gaps in both rows",
       {firstHalfGapped, secondHalfGapped},
       0,
       0,
       single(-2 * kWidth),
       single(kWidth - kWidth / 2) + single(-2 * kWidth),
       single(kWidth)},
  };
  for (const WideCase& c : cases) {
    resetState();
    Population pop(1);
    testing::setAlignment(c.rows);
    pop.evaluatePopulation(0);
    const RunState& s = state();
    EXPECT_EQ(s.F1, c.F1) << c.name;
    EXPECT_EQ(s.F2, c.F2) << c.name;
    EXPECT_EQ(s.F3, c.F3) << c.name;
    EXPECT_EQ(s.F4, c.F4) << c.name;
    EXPECT_EQ(s.F5, c.F5) << c.name;
    EXPECT_EQ(s.aChromo[s.TOTAL].size(), width) << c.name;
  }
  resetState();
}

}  // namespace
}  // namespace zorvi
