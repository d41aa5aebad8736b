// Row upkeep: trailing gaps that even out the rows, and the removal of all-gap columns.

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "align/population.h"
#include "reference/operator_reference.h"
#include "run/run_state.h"
#include "support/alignment_check.h"
#include "support/fixtures.h"

namespace zorvi::testing {
namespace {

// The sequences the rows spell once their gaps are dropped. Removing all-gap columns must leave
// these untouched, so they are taken from the rows as they were before the call.
std::vector<std::string> lettersOf(const std::vector<std::string>& rows) {
  std::vector<std::string> letters;
  for (const std::string& row : rows) letters.push_back(withoutGaps(row));
  return letters;
}

// `before` and `after` hold the rows without the consensus, and `removes` is what the flag must
// read after a call that began with it false.
struct RemovalCase {
  const char* name;
  std::vector<std::string> before;
  std::vector<std::string> after;
  bool removes;
};

// In ScatteredColumnsAmongKeptOnes, columns 0, 4, 5 and 7 are gaps in all three rows and go.
// Column 2 stays because the third row has its H there, which leaves four columns: 1, 2, 3 and 6.
const RemovalCase kRemovalCases[] = {
    {"OneInnerColumnOfAPairOfGapColumns", {"A--B", "A--C", "AX-D"}, {"A-B", "A-C", "AXD"}, true},
    {"RunOfThreeInOneCall", {"A---B", "C---D"}, {"AB", "CD"}, true},
    {"LeadingAndTrailingColumns", {"--A-C-", "--B-D-"}, {"AC", "BD"}, true},
    {"ScatteredColumnsAmongKeptOnes",
     {"-A-B--C-", "-D-E--F-", "-GH---I-"},
     {"A-BC", "D-EF", "GH-I"},
     true},
    {"ColumnWithOneLetterStays", {"A-B", "-XC", "A-D"}, {"A-B", "-XC", "A-D"}, false},
    {"NothingToRemove", {"ACGT", "A-GT"}, {"ACGT", "A-GT"}, false},
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// RemovalCase. A failure then shows the case's name instead of a dump of the struct's bytes.
void PrintTo(const RemovalCase& tc, std::ostream* out) { *out << tc.name; }

// The parameterised tests register under the prefix Examples/, so the plain TESTs below can share
// this suite name without clashing with the fixture.
class AllGapColumnRemoval : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(AllGapColumnRemoval, DeletesExactlyTheAllGapColumns) {
  const RemovalCase& tc = GetParam();
  Population pop = populationOnEmptyState();
  setAlignment(tc.before, "stale");
  bool moved = false;
  pop.rGaps(moved);
  EXPECT_EQ(alignmentRows(), tc.after);
  EXPECT_EQ(moved, tc.removes);
  EXPECT_EQ(state().max_MSA, static_cast<std::int64_t>(tc.after[0].size()));
  EXPECT_EQ(state().aChromo[state().TOTAL], "stale") << "the consensus row is not rGaps' to touch";
  EXPECT_TRUE(alignmentIsSound(lettersOf(tc.before), true));
}

INSTANTIATE_TEST_SUITE_P(Examples, AllGapColumnRemoval, ::testing::ValuesIn(kRemovalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The flag is only ever raised: a call that removes nothing leaves an earlier true in place, so a
// caller can pass one flag through several steps.
TEST(AllGapColumnRemoval, NeverClearsAFlagThatIsAlreadySet) {
  Population pop = populationOnEmptyState();
  setAlignment({"ACGT", "A-GT"});
  bool moved = true;
  pop.rGaps(moved);
  EXPECT_TRUE(moved);
  EXPECT_EQ(alignmentRows(), (std::vector<std::string>{"ACGT", "A-GT"}));
}

// The marks of the last evaluation stay, column for column, until the next evaluation; only
// that evaluation brings the consensus row down to the new width.
TEST(AllGapColumnRemoval, LeavesTheLastEvaluationsMarksUntilTheNextEvaluation) {
  // Three rows fill indices 0 to 2, so the consensus is row 3. Column 2 is the all-gap one: after
  // the removal the width is 3 while the marks still number four.
  Population pop = populationOnEmptyState();
  setAlignment({"A--B", "A--C", "AX-D"});
  pop.evaluatePopulation(0);
  ASSERT_EQ(state().aChromo[3], "*..:");
  bool moved = false;
  pop.rGaps(moved);
  EXPECT_EQ(state().aChromo[3], "*..:");
  EXPECT_EQ(state().max_MSA, 3);
  pop.evaluatePopulation(0);
  EXPECT_EQ(state().aChromo[3], "*.:");
}

TEST(AllGapColumnRemoval, MatchesAColumnByColumnRescanOnRandomAlignments) {
  std::mt19937 rng(4242);
  Population pop = populationOnEmptyState();
  for (int round = 0; round < 3000; ++round) {
    const int total = std::uniform_int_distribution<int>(1, 12)(rng);
    const int width = std::uniform_int_distribution<int>(1, 80)(rng);
    const double density = std::uniform_real_distribution<double>(0.0, 0.95)(rng);
    std::bernoulli_distribution gapHere(density);
    std::bernoulli_distribution allGapColumn(0.15);
    PlainAlignment a;
    a.rows.assign(total, std::string());
    for (int c = 0; c < width; ++c) {
      // Drawn once per column, so that whole columns of gaps turn up even with many rows or a low
      // gap density.
      const bool forced = allGapColumn(rng);
      for (std::string& row : a.rows) row.push_back(forced || gapHere(rng) ? '-' : "AC"[c % 2]);
    }
    a.consensus = "untouched";
    a.maxMsa = width;
    // rGaps edits the shared state, so each pass loads `a` afresh, and the twin works on its own
    // copy.
    for (bool movedBefore : {false, true}) {
      plainToState(a);
      bool fastMoved = movedBefore;
      pop.rGaps(fastMoved);
      PlainAlignment twin = a;
      bool twinMoved = movedBefore;
      plain::rGaps(twin, twinMoved);
      const PlainAlignment fast = plainFromState();
      ASSERT_EQ(fast.rows, twin.rows) << "round " << round;
      ASSERT_EQ(fast.maxMsa, twin.maxMsa) << "round " << round;
      ASSERT_EQ(fastMoved, twinMoved) << "round " << round;
      ASSERT_EQ(fast.consensus, "untouched");
    }
  }
}

struct PaddingCase {
  const char* name;
  std::vector<std::string> before;
  std::vector<std::string> after;
};

// In the second case the longest row is row 1 with four columns, so row 0 gains three gaps and row
// 2 gains two.
const PaddingCase kPaddingCases[] = {
    {"ShorterRowsGetTrailingGaps", {"ABAB", "AB"}, {"ABAB", "AB--"}},
    {"LongestRowNeedNotBeRowZero", {"A", "GT-C", "TT"}, {"A---", "GT-C", "TT--"}},
    {"EvenRowsStayAsTheyAre", {"A-C", "AGC"}, {"A-C", "AGC"}},
};

void PrintTo(const PaddingCase& tc, std::ostream* out) { *out << tc.name; }

class TrailingPadding : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(TrailingPadding, PadsEveryRowToTheLongest) {
  const PaddingCase& tc = GetParam();
  Population pop = populationOnEmptyState();
  setAlignment(tc.before, "x");
  pop.sameLength();
  EXPECT_EQ(alignmentRows(), tc.after);
  EXPECT_EQ(state().aChromo[state().TOTAL], "x") << "the consensus row is not padded";
}

// The lambda turns each case's name into part of the test's name, so names must be unique within
// the table and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Examples, TrailingPadding, ::testing::ValuesIn(kPaddingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvi::testing
