// The initial alignment: the column walk on the backbone, then rows evened out with trailing
// gaps.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "align/population.h"
#include "run/run_state.h"
#include "support/alignment_check.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

using testing::alignmentIsSound;
using testing::alignmentRows;

void buildInitialAlignment(const std::vector<std::string>& sequences, const std::string& backbone) {
  resetState();
  RunState& s = state();
  s.TOTAL = static_cast<int>(sequences.size());
  s.seq = sequences;
  s.lcs = backbone;
  s.LLCS = static_cast<std::int64_t>(backbone.size());
  Population pop(1);
}

// The walk as plainly as it reads: gaps inserted into the rows in place, column by column; the
// walk ends when its column is not below the length of some row.
std::vector<std::string> walkInPlace(std::vector<std::string> rows, const std::string& backbone) {
  std::size_t k = 0;
  std::size_t c = 0;
  while (k < backbone.size()) {
    bool rowEnded = false;
    for (const std::string& row : rows) rowEnded = rowEnded || c >= row.size();
    if (rowEnded) break;
    const char b = backbone[k];
    bool inStep = true;
    for (const std::string& row : rows) inStep = inStep && row[c] == b;
    if (inStep) {
      ++k;
    } else {
      for (std::string& row : rows) {
        if (row[c] == b) row.insert(c, 1, '-');
      }
    }
    ++c;
  }
  std::size_t longest = 0;
  for (const std::string& row : rows) longest = std::max(longest, row.size());
  for (std::string& row : rows) row.resize(longest, '-');
  return rows;
}

struct WalkExample {
  const char* name;
  std::vector<std::string> sequences;
  std::string backbone;
  std::vector<std::string> rows;
};

void PrintTo(const WalkExample& c, std::ostream* os) { *os << c.name; }

class InitialAlignment : public ::testing::TestWithParam<WalkExample> {};

TEST_P(InitialAlignment, PutsEveryBackboneLetterInAColumnOfItsOwn) {
  const WalkExample& want = GetParam();
  buildInitialAlignment(want.sequences, want.backbone);
  const RunState& s = state();
  EXPECT_EQ(alignmentRows(), want.rows);
  EXPECT_EQ(s.max_MSA, static_cast<std::int64_t>(want.rows[0].size()));
  ASSERT_EQ(s.aChromo.size(), want.sequences.size() + 1);
  EXPECT_EQ(s.aChromo[s.TOTAL], "") << "the consensus row is left for the evaluation";
  EXPECT_TRUE(alignmentIsSound(want.sequences, /*noAllGapColumns=*/false));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, InitialAlignment,
    ::testing::Values(
        // T, A and C of the backbone stand in columns 2, 4 and 5.
        WalkExample{"ThreeSequences",
                    {"GATTACA", "GTAC", "CATTAC"},
                    "TAC",
                    {"GATTACA", "G-T-AC-", "CATTAC-"}},
        // The gap goes right before the backbone letter B, not after A.
        WalkExample{"GapBeforeTheNextBackboneLetter", {"AXB", "AYYB"}, "AB", {"AX-B", "AYYB"}},
        WalkExample{"MissingLetterLeavesAGap", {"ACGT", "AGT"}, "AGT", {"ACGT", "A-GT"}},
        // Backbone letters are taken at their leftmost places; the rest of the longer row
        // follows them and the shorter row is padded at its end.
        WalkExample{"TrailingLettersStay", {"ABAB", "AB"}, "AB", {"ABAB", "AB--"}},
        WalkExample{
            "IdenticalSequences", {"ACGT", "ACGT", "ACGT"}, "ACGT", {"ACGT", "ACGT", "ACGT"}},
        WalkExample{"EmptyBackbonePadsTheRows", {"ACG", "T", "GG"}, "", {"ACG", "T--", "GG-"}},
        WalkExample{"EmptySequence", {"ACG", ""}, "", {"ACG", "---"}},
        // A backbone that is not a subsequence of every row (possible only with '-' in the
        // input): the walk ends when the shorter row runs out, and the rows are evened out.
        WalkExample{"BackboneNotASubsequence", {"A-C", "AC"}, "A-C", {"A--C", "AC--"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InitialAlignment, EveryBackboneLetterHasAColumnWhereAllRowsHoldIt) {
  buildInitialAlignment({"GATTACA", "GTAC", "CATTAC"}, "TAC");
  const std::vector<std::string> rows = alignmentRows();
  std::string fullColumns;
  for (std::size_t c = 0; c < rows[0].size(); ++c) {
    bool full = true;
    for (const std::string& row : rows) full = full && row[c] == rows[0][c] && row[c] != '-';
    if (full) fullColumns += std::to_string(c) + rows[0][c];
  }
  EXPECT_EQ(fullColumns, "2T4A5C");
}

// Sequences built around a planted common subsequence, compared with the in-place walk; and
// sequences with '-' of their own under an arbitrary backbone, which must end safely.
TEST(InitialAlignment, AgreesWithTheInPlaceWalkOnRandomInput) {
  std::mt19937 rng(3141);
  for (int round = 0; round < 2000; ++round) {
    const bool ownGaps = round % 4 == 3;
    const std::string letters =
        ownGaps ? "AC-" : std::vector<std::string>{"AC", "ACGT", "ABCDEFGHIJ"}[rng() % 3];
    const int total = 2 + static_cast<int>(rng() % 8);
    std::string backbone;
    for (std::size_t n = rng() % 12; n > 0; --n) backbone += letters[rng() % letters.size()];
    std::vector<std::string> sequences(static_cast<std::size_t>(total));
    for (std::string& sequence : sequences) {
      for (std::size_t k = 0; k <= backbone.size(); ++k) {
        for (std::size_t n = rng() % 4; n > 0; --n) sequence += letters[rng() % letters.size()];
        if (k < backbone.size() && !ownGaps) sequence += backbone[k];
      }
    }
    SCOPED_TRACE("round " + std::to_string(round) + ", backbone '" + backbone + "', first row '" +
                 sequences[0] + "'");
    buildInitialAlignment(sequences, backbone);
    ASSERT_EQ(alignmentRows(), walkInPlace(sequences, backbone));
    ASSERT_TRUE(alignmentIsSound(sequences, /*noAllGapColumns=*/false));
  }
}

}  // namespace
}  // namespace zorvi
