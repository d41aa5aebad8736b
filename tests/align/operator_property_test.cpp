// The fast gap-shift operators against their plain twins on many random alignments: every call
// must leave the same rows, the same width and the same `moved` flag, and must keep every row
// spelling its sequence.

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "align/live_gaps.h"
#include "align/population.h"
#include "reference/operator_reference.h"
#include "run/run_state.h"
#include "support/alignment_check.h"

namespace zorvi::testing {
namespace {

// ---- Random alignments ----------------------------------------------------------------------

const char* const kAlphabets[] = {"A", "AC", "ACG", "ACGT", "ACDEFGHIKLMNPQRSTVWY"};

char randomLetter(std::mt19937& rng, const std::string& alphabet) {
  return alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
}

// Rows of one width. Two shapes: independent cells (gaps alone or in runs), or one base
// sequence with a few substitutions and its gaps placed differently in every row, as an
// alignment of related sequences looks. Columns of gaps in every row are then inserted at
// random places, as input carrying its own '-' can leave them before the first evaluation.
std::vector<std::string> randomRows(std::mt19937& rng, int minRows = 2, int maxRows = 12) {
  const int total = between(rng, minRows, maxRows);
  const std::string alphabet = kAlphabets[between(rng, 0, 3) + (chance(rng, 0.1) ? 1 : 0)];
  const double densities[] = {0.0, 0.1, 0.25, 0.4, 0.6};
  const double density = densities[between(rng, 0, 4)];
  std::vector<std::string> rows(total);
  if (chance(rng, 0.5)) {
    const int width = between(rng, 1, 80);
    const bool runs = chance(rng, 0.5);
    for (std::string& row : rows) {
      while (static_cast<int>(row.size()) < width) {
        if (chance(rng, density)) {
          const int run = runs ? between(rng, 1, 5) : 1;
          row.append(run, '-');
        } else {
          row.push_back(randomLetter(rng, alphabet));
        }
      }
      row.resize(width);
    }
  } else {
    std::string base;
    const int letters = between(rng, 1, 60);
    for (int i = 0; i < letters; ++i) base.push_back(randomLetter(rng, alphabet));
    std::size_t width = 0;
    for (std::string& row : rows) {
      for (char ch : base) {
        while (chance(rng, density)) row.append(between(rng, 1, 3), '-');
        row.push_back(chance(rng, 0.15) ? randomLetter(rng, alphabet) : ch);
      }
      while (chance(rng, density)) row.push_back('-');
      width = std::max(width, row.size());
    }
    for (std::string& row : rows) row.resize(width, '-');
  }
  // Every sequence has at least one letter.
  for (std::string& row : rows) {
    if (withoutGaps(row).empty()) row[between(rng, 0, static_cast<int>(row.size()) - 1)] = 'A';
  }
  if (chance(rng, 0.6)) {
    const int extra = between(rng, 1, 4);
    for (int e = 0; e < extra; ++e) {
      const std::size_t at =
          chance(rng, 0.3) ? 0 : std::uniform_int_distribution<std::size_t>(0, rows[0].size())(rng);
      for (std::string& row : rows) row.insert(at, 1, '-');
    }
  }
  return rows;
}

// Marks and gap counts as the real evaluation gives them for `rows`.
PlainAlignment evaluated(const std::vector<std::string>& rows) {
  PlainAlignment a;
  a.rows = rows;
  a.maxMsa = static_cast<std::int64_t>(rows[0].size());
  plainToState(a);
  Population pop = populationOnEmptyState();
  plainToState(a);
  pop.evaluatePopulation(1);
  return plainFromState();
}

// Marks and gap counts that need not describe the rows, as after removals within a group: the
// operators must read them as they stand. At least as long as the rows.
PlainAlignment arbitraryMarks(const std::vector<std::string>& rows, std::mt19937& rng) {
  PlainAlignment a;
  a.rows = rows;
  a.maxMsa = static_cast<std::int64_t>(rows[0].size());
  const std::size_t length = rows[0].size() + static_cast<std::size_t>(between(rng, 0, 3));
  const char marks[] = {'*', ':', '.'};
  const double dotShare = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
  for (std::size_t c = 0; c < length; ++c) {
    a.consensus.push_back(chance(rng, dotShare) ? '.' : marks[between(rng, 0, 1)]);
    a.gaps.push_back(a.consensus.back() == '.' ? between(rng, 1, a.total()) : 0);
  }
  return a;
}

// ---- Calls that the schedule makes ----------------------------------------------------------

std::vector<OperatorCall> scheduleCalls() {
  std::vector<OperatorCall> calls;
  auto add = [&calls](Operator op, int lenFrom, int lenTo) {
    for (int len = lenFrom; len >= lenTo; --len) {
      for (int first : {1, 2}) calls.push_back({op, len, 1, first, 0});
      // Every scanned row against row 0: the partner row stays put.
      calls.push_back({op, len, 0, 1, 0});
    }
  };
  add(Operator::kRS3, 11, 3);
  add(Operator::kRF3, 11, 3);
  add(Operator::kRS2, 10, 2);
  add(Operator::kRF2, 10, 2);
  add(Operator::kRS1, 10, 1);
  add(Operator::kRF1, 10, 1);
  add(Operator::kRSG, 5, 1);
  add(Operator::kRFG, 5, 1);
  add(Operator::kRF2S, 5, 2);
  add(Operator::kLS1S, 2, 1);
  for (auto [first, lockstep] : {std::pair{3, 1}, {2, 1}, {1, 1}, {1, 0}, {2, 0}}) {
    calls.push_back({Operator::kN, 0, lockstep, first, 0});
  }
  calls.push_back({Operator::kN1, 0, 1, 1, 0});
  calls.push_back({Operator::kN1, 0, 0, 1, 0});
  return calls;
}

std::string show(const PlainAlignment& a) {
  std::ostringstream out;
  out << "rows:";
  for (const std::string& row : a.rows) out << " " << row;
  out << "\nconsensus: " << a.consensus << "\nGaps:";
  for (std::size_t c = 0; c < a.rows[0].size() && c < a.gaps.size(); ++c) out << " " << a.gaps[c];
  return out.str();
}

bool hasAllGapColumn(const std::vector<std::string>& rows) {
  for (std::size_t c = 0; c < rows[0].size(); ++c) {
    bool allGaps = true;
    for (const std::string& row : rows) allGaps = allGaps && row[c] == '-';
    if (allGaps) return true;
  }
  return false;
}

// Runs `call` on `before` with the fast member and with its twin; reports the first difference.
::testing::AssertionResult sameOutcome(const PlainAlignment& before, const OperatorCall& call,
                                       bool movedBefore) {
  std::vector<std::string> sequences;
  for (const std::string& row : before.rows) sequences.push_back(withoutGaps(row));

  Population pop = populationOnEmptyState();
  plainToState(before);
  bool fastMoved = movedBefore;
  callPopulation(pop, call, fastMoved);
  const PlainAlignment fast = plainFromState();

  PlainAlignment twin = before;
  bool twinMoved = movedBefore;
  callPlain(twin, call, twinMoved);

  auto failure = [&]() {
    return ::testing::AssertionFailure()
           << describe(call) << " with moved " << movedBefore << " on\n"
           << show(before) << "\n";
  };
  if (fast.rows != twin.rows) {
    auto f = failure() << "rows after, fast:";
    for (const std::string& row : fast.rows) f << " " << row;
    f << "\nrows after, plain:";
    for (const std::string& row : twin.rows) f << " " << row;
    return f;
  }
  if (fast.maxMsa != twin.maxMsa) {
    return failure() << "max_MSA " << fast.maxMsa << ", plain " << twin.maxMsa;
  }
  if (fastMoved != twinMoved) return failure() << "moved " << fastMoved << ", plain " << twinMoved;
  if (fast.consensus != before.consensus || fast.gaps != before.gaps) {
    return failure() << "the consensus row or Gaps was written";
  }
  // k = 3 and k = 2 remove all-gap columns only after a move; the others always at the end.
  const bool removesAtEnd = call.op != Operator::kRS3 && call.op != Operator::kRF3 &&
                            call.op != Operator::kRS2 && call.op != Operator::kRF2;
  const bool noAllGaps = removesAtEnd || !hasAllGapColumn(before.rows) || fast.rows != before.rows;
  ::testing::AssertionResult sound = alignmentIsSound(sequences, noAllGaps);
  if (!sound) return failure() << sound.message();
  return ::testing::AssertionSuccess();
}

constexpr int kMaxReported = 5;

// Rows of many members that each hold a few letters spread over a wide alignment, gaps almost
// everywhere, as the alignments of large divergent families look: nearly every pair's gap
// pattern holds at nearly every column, and most pairs have no letters in the window at all.
std::vector<std::string> sparseRows(std::mt19937& rng, int minRows, int maxRows) {
  const int total = between(rng, minRows, maxRows);
  const int width = between(rng, 40, 120);
  const std::string alphabet = kAlphabets[chance(rng, 0.5) ? 4 : 1];
  std::vector<std::string> rows(total, std::string(width, '-'));
  for (std::string& row : rows) {
    const int letters = between(rng, 1, 6);
    // A run of letters at one place, as a short insertion or a conserved stretch.
    int at = between(rng, 0, width - 1);
    for (int i = 0; i < letters && at < width; ++i, at += between(rng, 1, 2)) {
      row[at] = randomLetter(rng, alphabet);
    }
  }
  return rows;
}

template <class MakeRows>
void compareEveryCallOn(std::uint32_t seed, int rounds, const MakeRows& makeRows) {
  std::mt19937 rng(seed);
  const std::vector<OperatorCall> calls = scheduleCalls();
  int failures = 0;
  for (int round = 0; round < rounds && failures < kMaxReported; ++round) {
    const PlainAlignment before = evaluated(makeRows(rng));
    for (const OperatorCall& call : calls) {
      // A set flag must survive a call only where the member promises never to clear it; the
      // other by-reference members may clear it before their sweep, which nobody can see when
      // the caller clears it first, as the schedule does.
      for (bool movedBefore : {false, true}) {
        if (!movedBefore || call.op == Operator::kRSG) {
          ::testing::AssertionResult same = sameOutcome(before, call, movedBefore);
          EXPECT_TRUE(same);
          if (!same && ++failures >= kMaxReported) break;
        }
      }
      if (failures >= kMaxReported) break;
    }
  }
}

void compareEveryCall(std::uint32_t seed, int rounds, int minRows, int maxRows) {
  compareEveryCallOn(seed, rounds,
                     [&](std::mt19937& rng) { return randomRows(rng, minRows, maxRows); });
}

TEST(OperatorProperty, EveryCallMatchesItsPlainTwinOnFreshlyEvaluatedAlignments) {
  compareEveryCall(20240611, 1000, 2, 12);
}

// More rows than one 64-bit word of a per-column row mask holds, with the pairs crossing the
// word boundaries.
TEST(OperatorProperty, EveryCallMatchesItsPlainTwinWithRowsAcrossSeveralMaskWords) {
  compareEveryCall(9001, 25, 60, 140);
}

// Enough rows for the column-major copy of the rows and the match filter that reads it.
TEST(OperatorProperty, EveryCallMatchesItsPlainTwinWithTheColumnMajorCopy) {
  compareEveryCall(4242, 4, 256, 330);
}

// The same with rows that are nearly all gaps, where the gap masks rule out most pairs before
// their letters are compared.
TEST(OperatorProperty, EveryCallMatchesItsPlainTwinOnSparseRowsWithTheColumnMajorCopy) {
  compareEveryCallOn(31337, 6, [](std::mt19937& rng) { return sparseRows(rng, 256, 330); });
}

TEST(OperatorProperty, EveryCallMatchesItsPlainTwinWhateverTheMarksSay) {
  std::mt19937 rng(77031);
  const std::vector<OperatorCall> calls = scheduleCalls();
  int failures = 0;
  for (int round = 0; round < 1000 && failures < kMaxReported; ++round) {
    const std::vector<std::string> rows = randomRows(rng);
    const PlainAlignment before = arbitraryMarks(rows, rng);
    for (const OperatorCall& call : calls) {
      ::testing::AssertionResult same = sameOutcome(before, call, false);
      EXPECT_TRUE(same);
      if (!same && ++failures >= kMaxReported) break;
    }
  }
}

// Whole generations and the closing phase as the schedule orders them: the calls of a group
// run one after another on marks and gap counts that the group's own removals have made
// stale, and every call is compared with its twin from the same starting rows.
TEST(OperatorProperty, ScheduledGroupsOnStaleMarksMatchThePlainTwins) {
  std::mt19937 rng(5150);
  int failures = 0;
  // sameOutcome leaves the fast member's result in the run state, and the group goes on from it.
  auto step = [&](const OperatorCall& call) {
    ::testing::AssertionResult same = sameOutcome(plainFromState(), call, false);
    EXPECT_TRUE(same);
    if (!same) ++failures;
  };
  Population pop = populationOnEmptyState();
  auto evaluate = [&pop]() { pop.evaluatePopulation(1); };
  for (int round = 0; round < 400 && failures < kMaxReported; ++round) {
    plainToState(evaluated(randomRows(rng)));
    // A rank other than 0 draws its stride per loop value; rank 0 always uses 1.
    const bool rankZero = chance(rng, 0.3);
    auto stride = [&]() { return rankZero ? 1 : between(rng, 1, 2); };
    const int generations = between(rng, 1, 3);
    runSchedule(generations, step, evaluate, stride, [&]() { return failures >= kMaxReported; });
  }
}

// The schedule runs its calls inside one LiveGaps scope, where they share one gap tally that
// every row write and column removal keeps exact. Here the calls of whole generations and the
// closing phase go on in one run state inside such a scope, and after every call the rows must
// be those of the plain twin going along on its own copy.
void compareCallsSharingOneTally(std::uint32_t seed, int rounds, int minRows, int maxRows) {
  std::mt19937 rng(seed);
  int failures = 0;
  Population pop = populationOnEmptyState();
  for (int round = 0; round < rounds && failures < kMaxReported; ++round) {
    plainToState(evaluated(randomRows(rng, minRows, maxRows)));
    PlainAlignment twin = plainFromState();
    const LiveGaps live;
    auto evaluate = [&]() {
      pop.evaluatePopulation(1);
      const PlainAlignment now = plainFromState();
      twin.consensus = now.consensus;
      twin.gaps = now.gaps;
    };
    auto step = [&](const OperatorCall& call) {
      bool fastMoved = false;
      bool twinMoved = false;
      callPopulation(pop, call, fastMoved);
      callPlain(twin, call, twinMoved);
      const PlainAlignment fast = plainFromState();
      EXPECT_EQ(fast.rows, twin.rows) << describe(call) << " in round " << round;
      EXPECT_EQ(fast.maxMsa, twin.maxMsa) << describe(call) << " in round " << round;
      if (fast.rows != twin.rows || fast.maxMsa != twin.maxMsa) {
        ++failures;
        return false;
      }
      return true;
    };
    const bool rankZero = chance(rng, 0.3);
    auto stride = [&]() { return rankZero ? 1 : between(rng, 1, 2); };
    bool ok = true;
    for (int g = 0; g < 2 && ok; ++g) {
      for (auto [ops, lenFrom, lenTo] :
           {std::tuple{std::vector{Operator::kRS3, Operator::kRF3}, 11, 6},
            {std::vector{Operator::kRS2, Operator::kRF2}, 10, 3},
            {std::vector{Operator::kRS1, Operator::kRF1}, 10, 2},
            {std::vector{Operator::kRSG, Operator::kRFG}, 5, 1},
            {std::vector{Operator::kRF2S}, 5, 3}}) {
        for (int len = lenFrom; len >= lenTo && ok; --len) {
          const int first = stride();
          for (Operator op : ops) ok = ok && step({op, len, 1, first, 0});
        }
        evaluate();
      }
    }
    for (int len = 2; len >= 1 && ok; --len) {
      ok = step({Operator::kLS1S, len, 1, stride(), 0});
      evaluate();
    }
    for (auto [first, lockstep] : {std::pair{3, 1}, {2, 1}, {1, 1}, {1, 0}}) {
      ok = ok && step({Operator::kN, 0, lockstep, first, 0});
      evaluate();
    }
    ok = ok && step({Operator::kN1, 0, 1, 1, 0});
    // rGaps shares the tally too.
    bool fastMoved = false;
    bool twinMoved = false;
    pop.rGaps(fastMoved);
    plain::rGaps(twin, twinMoved);
    EXPECT_EQ(plainFromState().rows, twin.rows) << "rGaps in round " << round;
    EXPECT_EQ(fastMoved, twinMoved) << "rGaps in round " << round;
  }
}

TEST(OperatorProperty, CallsSharingOneLiveTallyMatchThePlainTwinsCallByCall) {
  compareCallsSharingOneTally(60611, 300, 2, 12);
  compareCallsSharingOneTally(60612, 12, 60, 140);
  compareCallsSharingOneTally(60613, 4, 256, 330);
}

}  // namespace
}  // namespace zorvi::testing
