// Block-shift operators: k gaps (3, 2, 1) move from the start to the end of a window where that
// lines up a letter with an equal letter of the paired row. Each case is checked on Population
// and on the plain twin, so that the twin used by the random comparisons is itself pinned down
// by hand-worked rows.

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "align/population.h"
#include "reference/operator_reference.h"
#include "run/run_state.h"
#include "support/alignment_check.h"

namespace zorvi::testing {
namespace {

struct BlockShiftCase {
  const char* name;
  OperatorCall call;
  std::vector<std::string> before;
  const char* consensus;
  std::vector<std::string> after;
  bool movedAfter;  // the caller's flag, false before the call
};

constexpr Operator RS3 = Operator::kRS3, RF3 = Operator::kRF3, RS2 = Operator::kRS2,
                   RS1 = Operator::kRS1, RF1 = Operator::kRF1;

// Unless a case says otherwise: lockstep 1, first 1, partner 0, so row q - 1 pairs with row q.
const BlockShiftCase kCases[] = {
    // The hand-worked rows of the operator descriptions.
    {"ThreeGapsOfTheScannedRowGoToTheWindowEnd",
     {RS3, 6},
     {"ABC---X", "---ABCX"},
     "......*",
     {"ABCX", "ABCX"},
     true},
    {"ThreeGapsOfThePartnerRowGoToTheWindowEnd",
     {RF3, 6},
     {"---ABCX", "ABC---X"},
     "......*",
     {"ABCX", "ABCX"},
     true},
    {"OneGapMovesAndTheFinalRemovalTakesTheColumn",
     {RS1, 3},
     {"AB-X", "-ABX"},
     ".:.*",
     {"ABX", "ABX"},
     true},
    // Pass 1 moves row 1, pass 2 then lets row 0 move against it, pass 3 moves nothing.
    {"PartnerShiftByOneSweepsAColumnAgainUntilNothingMoves",
     {RF1, 2},
     {"-AX", "-AX", "A-X"},
     "..*",
     {"AX", "AX", "AX"},
     false},

    // Column 1 was gap-free (':') at the evaluation; the move at column 0 puts a gap there, and
    // column 1 is examined like any other, so the 'C' moves on as well.
    {"GapFreeMarkRightOfTheStartColumnIsExamined",
     {RS1, 4},
     {"BCA--A", "-B-CCB"},
     ".:...:",
     {"BCA-A", "BC-CB"},
     true},
    // Row 1's move leaves column 1 all gaps; it stays until the end of the call, so row 2's
    // window at column 0 still holds it and row 2 does not move.
    {"AllGapColumnOfAShiftByOneStaysForLaterWindows",
     {RS1, 2},
     {"B-AA", "-B-A", "--BB"},
     "...:",
     {"BAA", "B-A", "-BB"},
     true},
    // Pass 1 leaves column 2 all gaps; pass 2 at column 0 sees it and moves nothing more.
    {"AllGapColumnOfARepeatedShiftStaysForTheNextPass",
     {RF1, 3},
     {"--AAB", "BA---"},
     ".....",
     {"-AAB", "BA--"},
     false},
    // Row 1's move removes column 2 at once; row 2 at the same column is then tested against the
    // shortened rows, where its pattern and match hold (in the longer rows its match fails).
    {"NextRowAtTheSameColumnSeesTheShortenedRows",
     {RS2, 3},
     {"B----", "--B--", "---BB", "BA--B"},
     ".....",
     {"B--", "B--", "B-B", "BAB"},
     true},
    // Row 1's move and removal bring the column limit down to 0: row 2 is not visited, though
    // in the longer rows it would have moved.
    {"RemovalLowersTheLimitForTheRemainingRows",
     {RS2, 4},
     {"BA--B", "--AAA", "---A-"},
     ".....",
     {"BA-B", "AA-A", "--A-"},
     true},
    // The window at column W - len would line 'B' up with 'B' and end in the last column; it is
    // never examined.
    {"WindowEndingInTheLastColumnIsNeverExamined",
     {RS1, 2},
     {"-B-", "A-B"},
     "...",
     {"-B-", "A-B"},
     false},
    {"WindowEndingInTheLastColumnIsNeverExaminedForThreeGaps",
     {RS3, 4},
     {"XA---", "X---A"},
     "*....",
     {"XA---", "X---A"},
     false},
    {"WindowOfTheShiftDistanceHasNoMatchPosition",
     {RS3, 3},
     {"---ABC", "ABC---"},
     "......",
     {"---ABC", "ABC---"},
     false},
    // first = TOTAL: no pair. Shifts by three remove columns only after a move, shifts by one
    // always once at the end, so only the latter takes the all-gap last column.
    {"FirstAtTotalMovesNothingAndLeavesAllGapColumnsForThreeGaps",
     {RS3, 6, 1, 2, 0},
     {"ABC---X-", "---ABCX-"},
     "......*.",
     {"ABC---X-", "---ABCX-"},
     false},
    {"FirstAtTotalMovesNothingButStillRemovesForOneGap",
     {RS1, 3, 1, 2, 0},
     {"AB-X-", "-ABX-"},
     ".:.*.",
     {"AB-X", "-ABX"},
     true},
    {"RowsNoLongerThanTheWindowStillGetTheFinalRemoval",
     {RS1, 3},
     {"A--", "--A"},
     "...",
     {"A-", "-A"},
     true},
    {"RowsNoLongerThanTheWindowKeepAllGapColumnsForTwoGaps",
     {RS2, 3},
     {"A--", "--A"},
     "...",
     {"A--", "--A"},
     false},
    // Rows long enough for the letter test of a whole window in one step. At column 0 row 2's
    // letters line up with none of row 1's; row 1's move then brings its 'A' over row 2's, and
    // row 2, visited next at the same column, moves too. The removal takes columns 4 to 6.
    {"RowRewrittenAtTheColumnIsTestedAgainstItsNewLetters",
     {RS3, 7},
     {"AXYZ---TTTTTTTTTTTTTTTT", "---A---TTTTTTTTTTTTTTTT", "---ACDETTTTTTTTTTTTTTTT"},
     ".......****************",
     {"AXYZTTTTTTTTTTTTTTTT", "A---TTTTTTTTTTTTTTTT", "ACDETTTTTTTTTTTTTTTT"},
     true},
    // Partner row fixed at row 0 (lockstep 0): row 2 moves against row 0, not against row 1.
    {"PartnerStaysRowZeroWithoutLockstep",
     {RS1, 3, 0, 1, 0},
     {"AB-X", "ACBX", "-ABX"},
     ".:.*",
     {"AB-X", "ACBX", "AB-X"},
     true},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BlockShiftCase& tc, std::ostream* out) { *out << tc.name; }

class BlockShift : public ::testing::TestWithParam<BlockShiftCase> {};

TEST_P(BlockShift, GivesTheWorkedRows) {
  const BlockShiftCase& tc = GetParam();
  bool moved = false;
  EXPECT_EQ(rowsAfterPopulationCall(tc.call, tc.before, tc.consensus, {}, moved), tc.after)
      << describe(tc.call);
  EXPECT_EQ(moved, tc.movedAfter);
  EXPECT_EQ(state().aChromo[state().TOTAL], tc.consensus) << "the consensus row is read only";
  std::vector<std::string> letters;
  for (const std::string& row : tc.before) letters.push_back(withoutGaps(row));
  EXPECT_TRUE(alignmentIsSound(letters, false));

  bool twinMoved = false;
  EXPECT_EQ(rowsAfterPlainCall(tc.call, tc.before, tc.consensus, {}, twinMoved), tc.after)
      << "plain twin";
  EXPECT_EQ(twinMoved, tc.movedAfter) << "plain twin";
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockShift, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The last column takes part in no window, so no member changes it, whatever the rows hold. In
// these rows every member would change it somewhere if it examined the window at W - len.
TEST(BlockShiftLastColumn, IsNeverChangedByAnyMember) {
  const std::vector<std::string> before = {"------BBA", "-BAA-BB--", "-B--AA---", "BAB----BA"};
  const std::pair<Operator, int> members[] = {{Operator::kRS3, 3}, {Operator::kRF3, 3},
                                              {Operator::kRS2, 2}, {Operator::kRF2, 2},
                                              {Operator::kRS1, 1}, {Operator::kRF1, 1}};
  for (const auto& [op, shift] : members) {
    for (int len = shift; len <= 8; ++len) {
      for (int first : {1, 2}) {
        const OperatorCall call{op, len, 1, first, 0};
        bool moved = false;
        const std::vector<std::string> after =
            rowsAfterPopulationCall(call, before, ".........", {}, moved);
        for (std::size_t r = 0; r < before.size(); ++r) {
          EXPECT_EQ(after[r].back(), before[r].back()) << describe(call) << " row " << r;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zorvi::testing
