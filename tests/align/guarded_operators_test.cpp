// The twelve operators in the accurate mode against their plain twins filtered by the plain
// guard: the same rows, width and flags after every call, and a substitution-matrix
// sum-of-pairs that never falls, call by call.

#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "align/population.h"
#include "reference/guard_reference.h"
#include "reference/operator_reference.h"
#include "run/run_state.h"
#include "support/alignment_check.h"

namespace zorvi::testing {
namespace {

PlainAlignment evaluated(const std::vector<std::string>& rows) {
  PlainAlignment a;
  a.rows = rows;
  a.maxMsa = static_cast<std::int64_t>(rows[0].size());
  Population pop = populationOnEmptyState();
  plainToState(a);
  pop.evaluatePopulation(1);
  return plainFromState();
}

std::vector<OperatorCall> scheduleCalls() {
  std::vector<OperatorCall> calls;
  auto add = [&calls](Operator op, int lenFrom, int lenTo) {
    for (int len = lenFrom; len >= lenTo; --len) {
      for (int first : {1, 2}) calls.push_back({op, len, 1, first, 0});
      calls.push_back({op, len, 0, 1, 0});
    }
  };
  add(Operator::kRS3, 11, 6);
  add(Operator::kRF3, 11, 6);
  add(Operator::kRS2, 10, 3);
  add(Operator::kRF2, 10, 3);
  add(Operator::kRS1, 10, 2);
  add(Operator::kRF1, 10, 2);
  add(Operator::kRSG, 5, 1);
  add(Operator::kRFG, 5, 1);
  add(Operator::kRF2S, 5, 3);
  add(Operator::kLS1S, 2, 1);
  for (auto [first, lockstep] : {std::pair{3, 1}, {2, 1}, {1, 1}, {1, 0}}) {
    calls.push_back({Operator::kN, 0, lockstep, first, 0});
  }
  calls.push_back({Operator::kN1, 0, 1, 1, 0});
  calls.push_back({Operator::kN1, 0, 0, 1, 0});
  return calls;
}

// Runs `call` on `before` with the guarded member and with its guarded twin; reports the first
// difference, a fall of the score, or an unsound alignment. Leaves the member's result in the
// run state.
::testing::AssertionResult sameGuardedOutcome(const PlainAlignment& before,
                                              const OperatorCall& call) {
  std::vector<std::string> sequences;
  for (const std::string& row : before.rows) sequences.push_back(withoutGaps(row));
  const SubstitutionMatrix& m = matrixOf(before.rows);

  PlainAlignment twin = before;
  guardPlain(twin);
  bool twinMoved = false;
  callPlain(twin, call, twinMoved);

  Population pop = populationOnEmptyState();
  guardedToState(before);
  bool fastMoved = false;
  callPopulation(pop, call, fastMoved);
  const PlainAlignment fast = plainFromState();

  auto failure = [&]() {
    return ::testing::AssertionFailure() << describe(call) << " on" << show(before.rows)
                                         << "\nconsensus " << before.consensus << "\n";
  };
  if (fast.rows != twin.rows) {
    return failure() << "rows after, guarded:" << show(fast.rows)
                     << "\nplain twin:" << show(twin.rows);
  }
  if (fast.maxMsa != twin.maxMsa) return failure() << "max_MSA " << fast.maxMsa;
  if (fastMoved != twinMoved) return failure() << "moved " << fastMoved;
  if (plainMatrixScore(fast.rows, m) < plainMatrixScore(before.rows, m)) {
    return failure() << "the score fell to" << show(fast.rows);
  }
  const bool removesAtEnd = call.op != Operator::kRS3 && call.op != Operator::kRF3 &&
                            call.op != Operator::kRS2 && call.op != Operator::kRF2;
  ::testing::AssertionResult sound = alignmentIsSound(sequences, removesAtEnd);
  if (!sound) return failure() << sound.message();
  return ::testing::AssertionSuccess();
}

// Hand-worked cases, DNA scored +5 / -4 and protein by BLOSUM62, a letter against a gap -4.
// The marks and gap counts are those of an evaluation of the rows before.
struct GuardCase {
  const char* what;
  OperatorCall call;
  std::vector<std::string> before;
  std::vector<std::string> after;
  bool moved;  // the caller's flag after a call of a by-reference member
};

const GuardCase kGuardCases[] = {
    // Row 1's block of gaps moves: +5 in each of columns 0 to 2 (+9 against row 0, -4 against
    // row 2) and -5 in each of columns 3 to 5 (+4, -9): no loss, so the move stands; row 2 then
    // gains against both.
    {"a move that neither gains nor loses is kept",
     {Operator::kRS3, 6, 1, 1, 0},
     {"ACG---T", "---ACGT", "---ACGT"},
     {"ACGT", "ACGT", "ACGT"},
     true},
    // With a third copy of row 1, the first move loses 3 x (+9 - 4 - 4) + 3 x (+4 - 9 - 9) = -39
    // and is refused; the other pairs do not hold the pattern, so nothing moves at all.
    {"a losing move is refused and the flag stays clear",
     {Operator::kRS3, 6, 1, 1, 0},
     {"ACG---T", "---ACGT", "---ACGT", "---ACGT"},
     {"ACG---T", "---ACGT", "---ACGT", "---ACGT"},
     false},
    // Row 1 lining its A up with row 0's would lose -13 against rows 2 and 3 and is refused;
    // the sweep goes on, and at column 2 row 3 moves its C under row 2's for +13. Unguarded,
    // every row would take the A to column 0.
    {"after a refused move the sweep goes on",
     {Operator::kRS1, 2, 1, 1, 0},
     {"A---T", "-A--T", "-AC-T", "-A-CT"},
     {"A--T", "-A-T", "-ACT", "-ACT"},
     true},
    // Pulling row 1's R under row 0's gains 9 in column 1 and loses 6 in column 0 (against K)...
    {"a gap-closing pull that gains is kept",
     {Operator::kN, 0, 0, 1, 0},
     {"KRW", "R-W"},
     {"KRW", "-RW"},
     false},
    // ...but with two more rows holding R in column 0 it loses 23, and every pull is refused.
    {"a gap-closing pull that loses is refused",
     {Operator::kN, 0, 0, 1, 0},
     {"KRW", "R-W", "R-W", "R-W"},
     {"KRW", "R-W", "R-W", "R-W"},
     false},
    // The last row's A stepping right would lose -14 in column 0 and gain 1 in column 1; it
    // stays, and the all-gap column 2 is removed (which sets the flag).
    {"a last-row step that loses is refused",
     {Operator::kLS1S, 2, 1, 1, 0},
     {"A--T", "A--T", "-A-T", "A--T"},
     {"A-T", "A-T", "-AT", "A-T"},
     true},
};

TEST(GuardedOperators, HandWorkedCasesKeepOnlyMovesThatDoNotLowerTheScore) {
  for (const GuardCase& c : kGuardCases) {
    SCOPED_TRACE(c.what);
    const PlainAlignment before = evaluated(c.before);
    EXPECT_TRUE(sameGuardedOutcome(before, c.call));
    Population pop = populationOnEmptyState();
    guardedToState(before);
    bool moved = false;
    callPopulation(pop, c.call, moved);
    EXPECT_EQ(plainFromState().rows, c.after);
    if (c.call.op != Operator::kN) {
      EXPECT_EQ(moved, c.moved);
    }
  }
}

constexpr int kMaxReported = 5;

void compareEveryCall(std::uint32_t seed, int rounds, int minRows, int maxRows) {
  std::mt19937 rng(seed);
  const std::vector<OperatorCall> calls = scheduleCalls();
  int failures = 0;
  for (int round = 0; round < rounds && failures < kMaxReported; ++round) {
    const PlainAlignment before = evaluated(randomRelatedRows(rng, minRows, maxRows));
    for (const OperatorCall& call : calls) {
      ::testing::AssertionResult same = sameGuardedOutcome(before, call);
      EXPECT_TRUE(same);
      if (!same && ++failures >= kMaxReported) break;
    }
  }
}

TEST(GuardedOperators, EveryCallMatchesItsGuardedTwinAndKeepsTheScore) {
  compareEveryCall(31337, 400, 2, 10);
}

TEST(GuardedOperators, EveryCallMatchesItsGuardedTwinWithRowsAcrossSeveralMaskWords) {
  compareEveryCall(2718, 2, 64, 90);
}

// The schedule's groups on marks that the group's own removals have made stale, call by call
// from the rows the guarded member left, and the score never falls from one call to the next.
TEST(GuardedOperators, ScheduledGroupsNeverLowerTheScore) {
  std::mt19937 rng(8086);
  int failures = 0;
  auto step = [&](const OperatorCall& call) {
    ::testing::AssertionResult same = sameGuardedOutcome(plainFromState(), call);
    EXPECT_TRUE(same);
    if (!same) ++failures;
  };
  Population pop = populationOnEmptyState();
  auto evaluate = [&pop]() { pop.evaluatePopulation(1); };
  for (int round = 0; round < 150 && failures < kMaxReported; ++round) {
    plainToState(evaluated(randomRelatedRows(rng, 2, 10)));
    const bool rankZero = round % 3 == 0;
    auto stride = [&]() { return rankZero ? 1 : between(rng, 1, 2); };
    runSchedule(2, step, evaluate, stride, [&]() { return failures >= kMaxReported; });
  }
}

}  // namespace
}  // namespace zorvi::testing
