// Scoring: the consensus marks, the per-column gap counts and F1 to F5, on worked examples and
// against the plain pairwise twin on random alignments.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "align/live_gaps.h"
#include "align/population.h"
#include "reference/evaluation_reference.h"
#include "run/run_state.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

using testing::ReferenceEvaluation;
using testing::referenceEvaluation;
using testing::setAlignment;

// Population holds no data: one built on an empty run state scores whatever the state holds
// later.
Population scorer() {
  resetState();
  return Population(1);
}

// Sets the rows (with a stale consensus row that is longer than the alignment, as rGaps leaves
// it) and runs one evaluation.
void evaluate(const std::vector<std::string>& rows) {
  Population pop = scorer();
  setAlignment(rows, std::string(rows.empty() ? 0 : rows[0].size() + 5, '?'));
  pop.evaluatePopulation(7);
}

std::vector<std::int64_t> gapsBelowWidth() {
  const RunState& s = state();
  const auto width = static_cast<std::size_t>(s.max_MSA);
  if (s.Gaps.size() < width) return s.Gaps;  // too short: the comparison shows it
  return {s.Gaps.begin(), s.Gaps.begin() + static_cast<std::ptrdiff_t>(width)};
}

// `total` random rows of `width` columns: about `gapPercent` in 100 gaps, the other bytes drawn
// from the first `alphabet` capital letters, or from all 256 byte values but '-'.
std::vector<std::string> randomRows(std::mt19937& rng, int total, std::size_t width, int gapPercent,
                                    int alphabet) {
  std::vector<std::string> rows(static_cast<std::size_t>(total), std::string(width, 'A'));
  for (std::string& row : rows) {
    for (char& ch : row) {
      if (static_cast<int>(rng() % 100) < gapPercent) {
        ch = '-';
      } else {
        char letter = static_cast<char>(alphabet == 256 ? rng() % 256 : 'A' + rng() % alphabet);
        if (letter == '-') letter = '+';
        ch = letter;
      }
    }
  }
  return rows;
}

// The marks, gap counts and fitness values of the run state's last evaluation against the
// pairwise twin's `want` for an alignment of `width` columns.
void expectEvaluation(const ReferenceEvaluation& want, std::size_t width) {
  const RunState& s = state();
  ASSERT_EQ(s.aChromo[s.TOTAL], want.consensus);
  ASSERT_GE(s.Gaps.size(), width);
  ASSERT_EQ(gapsBelowWidth(), want.gaps);
  EXPECT_EQ(s.F1, want.F1);
  EXPECT_EQ(s.F2, want.F2);
  EXPECT_EQ(s.F3, want.F3);
  EXPECT_EQ(s.F4, want.F4);
  EXPECT_EQ(s.F5, want.F5);
}

void expectTwinsResult(const std::vector<std::string>& rows, std::size_t width) {
  expectEvaluation(referenceEvaluation(rows, width), width);
}

struct ScoredExample {
  const char* name;
  std::vector<std::string> rows;
  std::string consensus;
  std::vector<std::int64_t> gaps;
  float F1, F2, F3, F4, F5;
};

void PrintTo(const ScoredExample& c, std::ostream* os) { *os << c.name; }

class ScoringExample : public ::testing::TestWithParam<ScoredExample> {};

TEST_P(ScoringExample, GivesItsMarksGapCountsAndFitness) {
  const ScoredExample& want = GetParam();
  evaluate(want.rows);
  const RunState& s = state();
  EXPECT_EQ(s.aChromo[s.TOTAL], want.consensus);
  EXPECT_EQ(gapsBelowWidth(), want.gaps);
  EXPECT_EQ(s.F1, want.F1);
  EXPECT_EQ(s.F2, want.F2);
  EXPECT_EQ(s.F3, want.F3);
  EXPECT_EQ(s.F4, want.F4);
  EXPECT_EQ(s.F5, want.F5);
  // The rows themselves are only read.
  EXPECT_EQ(testing::alignmentRows(), want.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ScoringExample,
    ::testing::Values(
        // Row scores of F4: 7, -2, 2. Column pair scores: -1 -3 3 -3 3 3 -4.
        ScoredExample{"ThreeRowsWithGaps",
                      {"GATTACA", "G-T-AC-", "CATTAC-"},
                      ":.*.**.",
                      {0, 1, 0, 1, 0, 0, 2},
                      3,
                      4,
                      -2,
                      7,
                      4},
        ScoredExample{"TwoRowsOneGap", {"ACGT", "A-GT"}, "*.**", {0, 1, 0, 0}, 3, 3, 1, 5, 1},
        // Two gaps in one column score 0, a letter against a gap -2.
        ScoredExample{
            "PairOfGapsScoresZero", {"A-C", "A-G", "AT-"}, "*..", {0, 2, 1}, 1, 1, -6, -1, 3},
        ScoredExample{
            "IdenticalRows", {"ACGTA", "ACGTA"}, "*****", {0, 0, 0, 0, 0}, 5, 5, 5, 10, 0},
        ScoredExample{"SingleRow", {"ACGTA"}, "*****", {0, 0, 0, 0, 0}, 5, 5, 0, 5, 0},
        // One row: no pair, so even its gap columns count as gap-free and identical; the row
        // against itself scores 0 for each gap.
        ScoredExample{"SingleRowWithGaps", {"A--C"}, "****", {0, 0, 0, 0}, 4, 4, 0, 2, 0},
        ScoredExample{"AllDifferentLetters", {"AB", "CD", "EF"}, "::", {0, 0}, 0, 2, -6, -2, 0},
        ScoredExample{"EmptyRows", {"", ""}, "", {}, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Random alignments compared exactly with the pairwise twin: small alphabets make many
// identical columns and equal pairs, the whole byte range makes many unequal ones.
TEST(Scoring, AgreesWithThePairwiseTwinOnRandomAlignments) {
  std::mt19937 rng(20240611);
  Population pop = scorer();
  for (int round = 0; round < 600; ++round) {
    const int total = 1 + static_cast<int>(rng() % 60);
    const std::size_t width = rng() % 301;
    const int gapPercent = std::vector<int>{0, 2, 10, 40, 80, 97}[rng() % 6];
    const int alphabet = std::vector<int>{1, 2, 4, 20, 256}[rng() % 5];
    const std::vector<std::string> rows = randomRows(rng, total, width, gapPercent, alphabet);
    setAlignment(rows, "stale");
    pop.evaluatePopulation(round);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(total) + " rows, " +
                 std::to_string(width) + " columns");
    expectTwinsResult(rows, width);
    if (::testing::Test::HasFailure()) return;
  }
}

// From a few hundred rows on the equal pairs of a column come from its finished tally; rows
// just below and above that point, every alphabet, compared exactly with the twin.
TEST(Scoring, ManyRowsAgreeWithThePairwiseTwin) {
  std::mt19937 rng(515);
  Population pop = scorer();
  for (const int total : {255, 256, 257, 700}) {
    for (const int alphabet : {1, 3, 20, 256}) {
      const std::size_t width = 1 + rng() % 150;
      const std::vector<std::string> rows = randomRows(rng, total, width, 25, alphabet);
      setAlignment(rows, "stale");
      pop.evaluatePopulation(1);
      SCOPED_TRACE(std::to_string(total) + " rows, alphabet " + std::to_string(alphabet));
      expectTwinsResult(rows, width);
    }
  }
}

// Stretches of 64 columns, each with its own set of bytes: a few bases with or without gaps, a
// subset or a superset of the stretch before, more distinct bytes than a handful, one byte
// only. The columns of every stretch must be scored alike however the bytes of the stretches
// (and of the alignments) before them ran, on one thread and on several, with few rows and with
// enough for several runs of one-byte counters, ending in a short stretch or in one of more
// than 16 columns.
TEST(Scoring, StretchesWithDifferentBytesAgreeWithThePairwiseTwin) {
  std::mt19937 rng(4711);
  Population pop = scorer();
  const std::vector<std::vector<const char*>> layouts = {
      {"AC-", "ACGT-", "AC", "ABCDEFGHIJKL-", "AG-", "T", "ACGT"},
      {"ACGT", "ACGT-", "ACGTN-", "-", "ACGTNRYK-", "ACGTNRY-", "A-"},
      {"ABCDEFGHI", "AB", "ABCDEFGH", "ABCDEFGHI-", "CG"}};
  for (const std::vector<const char*>& layout : layouts) {
    for (const auto& [total, tail] : std::vector<std::pair<int, int>>{
             {2, 3}, {37, 3}, {255, 3}, {255, 21}, {256, 3}, {520, 21}}) {
      std::vector<std::string> rows(static_cast<std::size_t>(total));
      // Three times over, so that the widest alignments are scored on several threads.
      for (int repeat = 0; repeat < 3; ++repeat) {
        for (const char* bytes : layout) {
          const std::string set = bytes;
          for (std::string& row : rows) {
            for (int j = 0; j < 64; ++j) row.push_back(set[rng() % set.size()]);
          }
        }
      }
      for (std::string& row : rows) {
        for (int j = 0; j < tail; ++j) row.push_back("AC-"[j % 3]);  // and a short last stretch
      }
      const std::size_t width = rows[0].size();
      const ReferenceEvaluation want = referenceEvaluation(rows, width);
      for (const int threads : {1, 2, 3}) {
        setAlignment(rows, "stale");
        state().threads = threads;
        pop.evaluatePopulation(1);
        SCOPED_TRACE(std::string(layout[0]) + "..., " + std::to_string(total) + " rows, tail " +
                     std::to_string(tail) + ", " + std::to_string(threads) + " threads");
        expectEvaluation(want, width);
      }
    }
  }
}

// The gap table follows the alignment's width; nothing is cut at any fixed number of columns.
TEST(Scoring, WideAlignmentsAreScoredInEveryColumn) {
  std::mt19937 rng(7);
  Population pop = scorer();
  for (const auto& [total, width] :
       std::vector<std::pair<int, std::size_t>>{{2, 1001}, {5, 2500}, {3, 12000}, {40, 1500}}) {
    std::vector<std::string> rows(static_cast<std::size_t>(total), std::string(width, 'A'));
    for (std::string& row : rows) {
      for (char& ch : row) ch = "ACGT--"[rng() % 6];
    }
    setAlignment(rows);
    pop.evaluatePopulation(1);
    SCOPED_TRACE(std::to_string(total) + " rows, " + std::to_string(width) + " columns");
    expectTwinsResult(rows, width);
  }
}

// Beyond 2^24 a float holds only even integers, so the order of the additions of F4 shows in
// the printed score. 2048 rows equal to row 0 bring F4 to exactly 2^24 (8192 each); each of the
// 2000 rows after them scores 1 and is lost to rounding, one addition at a time: F4 stays
// 16777216 (printed 1.67772e+07). Summing in double, or the small row scores first, would give
// 16779216 (printed 1.67792e+07).
TEST(Scoring, RowScoresOfF4AreAddedOneByOneInRowOrderInSinglePrecision) {
  const std::size_t width = 8192;
  std::vector<std::string> rows(2048, std::string(width, 'A'));
  // 4097 equal letters, 4094 different ones and one gap against row 0: 4097 - 4094 - 2 = 1.
  const std::string scoresOne = std::string(4097, 'A') + std::string(4094, 'C') + "-";
  rows.insert(rows.end(), 2000, scoresOne);
  evaluate(rows);
  EXPECT_EQ(state().F4, 16777216.0f);
  EXPECT_NE(16777216.0f, static_cast<float>(16777216.0 + 2000.0));
}

// Alignments large enough that the columns and rows are scored on several threads: every
// thread count gives the twin's values, float sums included.
TEST(Scoring, ThreadedEvaluationAgreesWithThePairwiseTwin) {
  std::mt19937 rng(99);
  Population pop = scorer();
  for (const auto& [total, width] :
       std::vector<std::pair<int, std::size_t>>{{400, 900}, {60, 6001}, {9, 40000}}) {
    std::vector<std::string> rows(static_cast<std::size_t>(total), std::string(width, 'A'));
    const char* letters = total > 100 ? "AAAC-" : "ACGT--";
    for (std::string& row : rows) {
      for (char& ch : row) ch = letters[rng() % 5];
    }
    const ReferenceEvaluation want = referenceEvaluation(rows, width);
    for (int threads : {1, 2, 3}) {
      setAlignment(rows, "stale");
      state().threads = threads;
      pop.evaluatePopulation(1);
      SCOPED_TRACE(std::to_string(total) + " rows, " + std::to_string(width) + " columns, " +
                   std::to_string(threads) + " threads");
      expectEvaluation(want, width);
    }
  }
}

// Between the operator calls of a schedule the evaluation reads the live gap tally's
// column-major copy of the rows (from a few hundred rows on); after calls that moved letters
// and removed columns it must still give the twin's values for the rows as they are then, on
// any number of threads, with nearly all gaps or nearly none, with few bytes or many.
TEST(Scoring, EvaluationsBetweenCallsSharingOneTallyAgreeWithThePairwiseTwin) {
  std::mt19937 rng(8128);
  Population pop = scorer();
  for (const auto& [total, gapPercent, alphabet] : std::vector<std::tuple<int, int, int>>{
           {256, 97, 20}, {300, 80, 4}, {333, 40, 20}, {520, 10, 256}, {700, 0, 1}}) {
    const std::size_t width = 200 + rng() % 200;
    setAlignment(randomRows(rng, total, width, gapPercent, alphabet), "stale");
    pop.evaluatePopulation(0);
    const LiveGaps live;
    for (int call = 0; call < 3; ++call) {
      bool moved = false;
      pop.mGapRS_2(moved, 6 - call, 1, 1, 0);
      pop.mGapRF_1(false, 4 + call, 1, 1, 0);
      const std::vector<std::string> rows(state().aChromo.begin(), state().aChromo.begin() + total);
      const std::size_t now = rows[0].size();
      const ReferenceEvaluation want = referenceEvaluation(rows, now);
      for (const int threads : {1, 3}) {
        state().threads = threads;
        pop.evaluatePopulation(1);
        SCOPED_TRACE(std::to_string(total) + " rows, " + std::to_string(gapPercent) +
                     "% gaps, alphabet " + std::to_string(alphabet) + ", call " +
                     std::to_string(call) + ", " + std::to_string(threads) + " threads");
        expectEvaluation(want, now);
      }
    }
  }
}

// The three parts of an evaluation can run on their own and give the same values.
TEST(Scoring, PartsOfTheEvaluationRunAlone) {
  const std::vector<std::string> rows = {"GATTACA", "G-T-AC-", "CATTAC-"};
  Population pop = scorer();
  setAlignment(rows);
  pop.f1f2_IS();
  EXPECT_EQ(state().aChromo[3], ":.*.**.");
  EXPECT_EQ(state().F1, 3);
  EXPECT_EQ(state().F2, 4);
  EXPECT_EQ(state().F5, 4);
  pop.f3_SPstd();
  EXPECT_EQ(state().F3, -2);
  pop.f4_SPW();
  EXPECT_EQ(state().F4, 7);
}

}  // namespace
}  // namespace zorvi
