// Gap-column, gap-pair, last-row and gap-closing operators. Each case is checked on Population
// and on the plain twin used by the random comparisons.

#include <cstdint>
#include <ostream>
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

struct GapOperatorCase {
  const char* name;
  OperatorCall call;
  std::vector<std::string> before;
  const char* consensus;
  std::vector<std::int64_t> gaps;  // read by the gap-column members only
  std::vector<std::string> after;
  bool movedAfter;  // the caller's flag, false before the call
};

constexpr Operator RSG = Operator::kRSG, RFG = Operator::kRFG, RF2S = Operator::kRF2S,
                   LS1S = Operator::kLS1S, N = Operator::kN, N1 = Operator::kN1;

// mGapn and mGapn1 take (first, lockstep); the others len, lockstep 1, first 1 and partner 0
// unless a case says otherwise.
OperatorCall closing(Operator op, int first, int lockstep) { return {op, 0, lockstep, first, 0}; }

const GapOperatorCase kCases[] = {
    // The hand-worked rows of the operator descriptions.
    {"GapColumnShiftOfTheScannedRow",
     {RSG, 2},
     {"AC-X", "-ACX"},
     ".:.*",
     {1, 0, 1, 0},
     {"ACX", "ACX"},
     true},
    {"GapColumnShiftOfThePartnerRow",
     {RFG, 2},
     {"-ACX", "AC-X"},
     ".:.*",
     {1, 0, 1, 0},
     {"ACX", "ACX"},
     false},
    {"PartnerShiftIgnoresThePartnersLastWindowPosition",
     {RFG, 2},
     {"-A-X", "A--X", "BAAX"},
     "...*",
     {1, 1, 2, 0},
     {"A--X", "A--X", "BAAX"},
     false},
    {"ScannedShiftNeedsALetterAtItsLastWindowPosition",
     {RSG, 2},
     {"A--X", "-A-X", "BAAX"},
     "...*",
     {1, 1, 2, 0},
     {"A--X", "-A-X", "BAAX"},
     false},
    {"GapPairTravelsThroughTheRow",
     {RF2S, 3},
     {"--ACX", "AC--X"},
     "....*",
     {},
     {"ACX", "ACX"},
     true},
    {"GapPairMovesOnAMatchInAColonColumn",
     {RF2S, 3},
     {"--AX", "AABX"},
     "..:*",
     {},
     {"A--X", "AABX"},
     true},
    {"GapPairNeverTakesALetterOutOfAStarColumn",
     {RF2S, 3},
     {"--AX", "AAAX"},
     "..**",
     {},
     {"--AX", "AAAX"},
     false},
    {"LastRowLetterTravelsRight", {LS1S, 2}, {"-AAX", "A--X"}, "...*", {}, {"AAX", "-AX"}, true},
    {"OnlyTheLastRowMoves",
     {LS1S, 2},
     {"-AAX", "A--X", "A--X"},
     "...*",
     {},
     {"-AAX", "A--X", "A--X"},
     false},
    {"PullStopsAtColumnZero", closing(N, 1, 1), {"ABX", "B-X"}, ":.*", {}, {"ABX", "-BX"}, false},
    {"PullAgainstRowZeroWithoutLockstep",
     closing(N, 1, 0),
     {"ABX", "A-X", "B-X"},
     ":.*",
     {},
     {"ABX", "A-X", "-BX"},
     false},
    {"PulledLetterServesTheNextPairUpwards",
     closing(N1, 1, 1),
     {"A-X", "A-X", "-AX"},
     "..*",
     {},
     {"AX", "AX", "AX"},
     false},
    {"PullNeedsALetterInTheReferenceRow",
     closing(N, 1, 1),
     {"A-X", "A-X", "-AX"},
     "..*",
     {},
     {"A-X", "A-X", "-AX"},
     false},

    // Gap-column members: first = TOTAL visits no pair, the final removal still runs.
    {"GapColumnShiftWithFirstAtTotalOnlyRemoves",
     {RSG, 2, 1, 2, 0},
     {"AC-X-", "-ACX-"},
     ".:.*.",
     {1, 0, 1, 0, 2},
     {"AC-X", "-ACX"},
     true},

    // Last-row member: only '*' columns are skipped at the start, ':' columns are examined.
    {"LastRowExaminesALeadingColonColumn",
     {LS1S, 2},
     {"BAY", "A-Y"},
     ":.*",
     {},
     {"BAY", "-AY"},
     true},
    {"LastRowSkipsALeadingStarColumn", {LS1S, 2}, {"AAY", "A-Y"}, "*.*", {}, {"AAY", "A-Y"}, false},
    {"LastRowWithFirstAtTotalMovesNothing",
     {LS1S, 2, 1, 2, 0},
     {"-AAX", "A--X"},
     "...*",
     {},
     {"-AAX", "A--X"},
     false},
    {"LastRowAgainstRowZeroWithoutLockstep",
     {LS1S, 2, 0, 1, 0},
     {"-AAX", "B--X", "A--X"},
     "...*",
     {},
     {"-AAX", "B--X", "--AX"},
     true},

    // Gap-closing members.
    // The trailing '.' columns 3 and 4 and the '*' column 2 are never examined, though row 1
    // could pull its 'C' into column 3; column 1 is the right start column.
    {"PullsStartLeftOfTheTrailingGappedAndGapFreeRuns",
     closing(N, 1, 1),
     {"XBCC-", "B-C-E"},
     ":.*..",
     {},
     {"XBCC-", "-BC-E"},
     false},
    {"NothingIsExaminedWhenEveryMarkIsADot",
     closing(N, 1, 1),
     {"-B", "B-"},
     "..",
     {},
     {"-B", "B-"},
     false},
    // The search passes over gaps to the nearest letter; at column 1 it ends on the gap that
    // column 0 now holds, which equals no letter.
    {"SearchSkipsGapsAndAGapAtColumnZeroNeverMatches",
     closing(N, 1, 1),
     {"CCAX", "A--X"},
     ":..*",
     {},
     {"CCAX", "--AX"},
     false},
    // One sweep pulls twice into the same row across its long gap: the second search starts
    // where the first one found its letter, which the first pull has just turned into a gap.
    {"SecondPullOfASweepSearchesPastTheFirstPullsSource",
     closing(N, 1, 1),
     {"----ABX", "AB----X"},
     "......*",
     {},
     {"ABX", "ABX"},
     false},
    {"PulledLetterServesTheNextPairDownwards",
     closing(N, 1, 1),
     {"ABX", "B-X", "B-X"},
     ":.*",
     {},
     {"ABX", "-BX", "-BX"},
     false},
    {"PullsWithFirstTwoAtTotalTwoChangeNothing",
     closing(N, 2, 1),
     {"ABX", "B-X"},
     ":.*",
     {},
     {"ABX", "B-X"},
     false},
    {"PullsWithFirstThreeAtTotalTwoChangeNothing",
     closing(N, 3, 1),
     {"ABX", "B-X"},
     ":.*",
     {},
     {"ABX", "B-X"},
     false},
    {"BottomUpPullsOfTwoRowsTakeTheSinglePair",
     closing(N1, 1, 1),
     {"A-X", "-AX"},
     "..*",
     {},
     {"AX", "AX"},
     false},
    // Without lockstep the moved row stays TOTAL-2 and the reference row walks up to row 1.
    {"BottomUpPullsWithoutLockstepKeepTheMovedRow",
     closing(N1, 1, 0),
     {"A-X", "A-X", "-AX"},
     "..*",
     {},
     {"A-X", "-AX", "-AX"},
     false},
    {"BottomUpPullsWithoutLockstepReachReferenceRowOne",
     closing(N1, 1, 0),
     {"C-X", "-AX", "A-X", "B-X"},
     "..*",
     {},
     {"C-X", "-AX", "-AX", "B-X"},
     false},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GapOperatorCase& tc, std::ostream* out) { *out << tc.name; }

class GapOperator : public ::testing::TestWithParam<GapOperatorCase> {};

TEST_P(GapOperator, GivesTheWorkedRows) {
  const GapOperatorCase& tc = GetParam();
  bool moved = false;
  EXPECT_EQ(rowsAfterPopulationCall(tc.call, tc.before, tc.consensus, tc.gaps, moved), tc.after)
      << describe(tc.call);
  EXPECT_EQ(moved, tc.movedAfter);
  EXPECT_EQ(state().aChromo[state().TOTAL], tc.consensus) << "the consensus row is read only";
  EXPECT_EQ(state().Gaps, tc.gaps) << "Gaps is read only";
  std::vector<std::string> letters;
  for (const std::string& row : tc.before) letters.push_back(withoutGaps(row));
  EXPECT_TRUE(alignmentIsSound(letters, true));

  bool twinMoved = false;
  EXPECT_EQ(rowsAfterPlainCall(tc.call, tc.before, tc.consensus, tc.gaps, twinMoved), tc.after)
      << "plain twin";
  EXPECT_EQ(twinMoved, tc.movedAfter) << "plain twin";
}

INSTANTIATE_TEST_SUITE_P(Cases, GapOperator, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The last-row member's window is two columns whatever len says.
TEST(LastRowShift, GivesTheSameRowsForEveryLen) {
  for (const GapOperatorCase& tc : kCases) {
    if (tc.call.op != LS1S) continue;
    for (int len : {1, 2, 5}) {
      OperatorCall call = tc.call;
      call.len = len;
      bool moved = false;
      EXPECT_EQ(rowsAfterPopulationCall(call, tc.before, tc.consensus, tc.gaps, moved), tc.after)
          << tc.name << " with len " << len;
    }
  }
}

TEST(GapColumnShift, NeverClearsTheCallersFlag) {
  bool moved = true;
  rowsAfterPopulationCall({RSG, 2}, {"A--X", "-A-X", "BAAX"}, "...*", {1, 1, 2, 0}, moved);
  EXPECT_TRUE(moved);
}

// Within a group the marks and gap counts of the evaluation before the group stay as they were
// while the rows change under them.
class StaleMarks : public ::testing::Test {
 protected:
  void evaluate(const std::vector<std::string>& rows) {
    setAlignment(rows);
    pop_.evaluatePopulation(1);
  }
  void call(const OperatorCall& call) {
    bool moved = false;
    callPopulation(pop_, call, moved);
  }
  Population pop_ = populationOnEmptyState();
};

// mGapRS_G removes column 2, so the gap counts 1, 2, 2 now stand one column off: at column 0
// the test reads 1 + 2 and passes, where the rows hold only two gaps in columns 0 and 1.
TEST_F(StaleMarks, GapColumnShiftReadsGapCountsThatNoLongerLineUp) {
  evaluate({"BA-", "--A", "A--"});
  ASSERT_EQ(state().Gaps, (std::vector<std::int64_t>{1, 2, 2}));
  call({RSG, 1});
  ASSERT_EQ(alignmentRows(), (std::vector<std::string>{"BA", "-A", "A-"}));
  call({RFG, 1});
  EXPECT_EQ(alignmentRows(), (std::vector<std::string>{"BA", "A-", "A-"}));

  // With counts taken from the shortened rows the test fails and nothing moves.
  evaluate({"BA", "-A", "A-"});
  call({RFG, 1});
  EXPECT_EQ(alignmentRows(), (std::vector<std::string>{"BA", "-A", "A-"}));
}

// The '*' guard of mGapRF_2S reads the marks as they stand: after the call with len 4 has
// removed column 2, column 3 is gap-free and identical but still marked '.', and the call with
// len 3 takes its 'C'.
TEST_F(StaleMarks, GapPairGuardReadsMarksThatNoLongerLineUp) {
  evaluate({"--B-C-", "BC-CCC"});
  ASSERT_EQ(state().aChromo[2], "....*.");
  call({RF2S, 4});
  ASSERT_EQ(alignmentRows(), (std::vector<std::string>{"B--C-", "BCCCC"}));
  call({RF2S, 3});
  EXPECT_EQ(alignmentRows(), (std::vector<std::string>{"BC---", "BCCCC"}));

  evaluate({"B--C-", "BCCCC"});
  ASSERT_EQ(state().aChromo[2], "*..*.");
  call({RF2S, 3});
  EXPECT_EQ(alignmentRows(), (std::vector<std::string>{"B--C-", "BCCCC"}));
}

}  // namespace
}  // namespace zorvi::testing
