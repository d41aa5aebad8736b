// The hole that the k = 3 and k = 2 block-shift sweeps keep in the columns, so that a removal
// of all-gap columns moves only the columns near the sweep: the hole's own bookkeeping against
// a plain list of columns, and whole sweeps with many removals on rows wide enough for the hole
// to travel, against the plain twins (few rows, the column-major copy, the accurate mode's
// guard, and calls sharing one live tally).

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "align/column_hole.h"
#include "align/live_gaps.h"
#include "align/population.h"
#include "reference/guard_reference.h"
#include "reference/operator_reference.h"
#include "run/run_state.h"

namespace zorvi::testing {
namespace {

// ---- The hole itself -------------------------------------------------------------------------

// Two stores of different column sizes go through random removals (at the first column, just
// below the hole, in runs) and moves of the hole both ways; after every step each column in use
// must lie at its own index below H and size() places on from H, and after closing in order.
TEST(ColumnHole, KeepsEveryColumnWhereItsIndexSays) {
  std::mt19937 rng(4711);
  for (int round = 0; round < 200; ++round) {
    const std::size_t width = 1 + rng() % 60;
    const std::size_t units[] = {1, 3};
    std::vector<std::vector<char>> data(2);
    std::vector<std::vector<int>> expected(2);  // the column ids in use, in order
    for (std::size_t s = 0; s < 2; ++s) {
      for (std::size_t x = 0; x < width; ++x) {
        expected[s].push_back(static_cast<int>(x));
        for (std::size_t u = 0; u < units[s]; ++u) {
          data[s].push_back(static_cast<char>(x * 7 + u + s * 50));
        }
      }
    }
    const std::vector<ColumnStore> stores = {{data[0].data(), 1}, {data[1].data(), 3}};
    ColumnHole hole(width);
    hole.moveTo(stores, rng() % (width + 1));
    auto check = [&](const char* step) {
      for (std::size_t s = 0; s < 2; ++s) {
        ASSERT_EQ(expected[s].size(), hole.width()) << step;
        for (std::size_t x = 0; x < hole.width(); ++x) {
          const std::size_t physical = x < hole.at() ? x : x + hole.size();
          for (std::size_t u = 0; u < units[s]; ++u) {
            ASSERT_EQ(data[s][physical * units[s] + u],
                      static_cast<char>(expected[s][x] * 7 + static_cast<int>(u + s * 50)))
                << step << " round " << round << " column " << x;
          }
        }
      }
    };
    for (int step = 0; step < 12 && hole.width() > 0; ++step) {
      if (rng() % 3 == 0 || hole.at() == 0) {
        hole.moveTo(stores, rng() % (hole.width() + 1));
        check("move");
        continue;
      }
      std::vector<std::size_t> doomed;
      const std::size_t at = hole.at();
      switch (rng() % 4) {
        case 0: doomed = {0}; break;
        case 1: doomed = {at - 1}; break;
        case 2:
          for (std::size_t x = rng() % at; x < at && doomed.size() < 3; ++x) doomed.push_back(x);
          break;
        default:
          for (std::size_t x = 0; x < at; ++x) {
            if (rng() % 4 == 0) doomed.push_back(x);
          }
      }
      for (std::size_t s = 0; s < 2; ++s) {
        for (auto d = doomed.rbegin(); d != doomed.rend(); ++d) {
          expected[s].erase(expected[s].begin() + static_cast<std::ptrdiff_t>(*d));
        }
      }
      hole.remove(stores, doomed);
      EXPECT_EQ(hole.at(), at - doomed.size());
      check("remove");
    }
    hole.close(stores);
    EXPECT_EQ(hole.size(), 0u);
    EXPECT_EQ(hole.at(), hole.width());
    check("close");
  }
}

// ---- Sweeps with many removals ---------------------------------------------------------------

// Rows of DNA letters with a few scattered gaps, and at chosen columns a block that a k-gap
// shift of one pair collapses: over len columns every other row holds gaps, the moved row k
// gaps and then letters, its reference row the same letters and then k gaps. The block's last
// k columns become all gaps when the move is made and go at once.
struct Block {
  std::size_t at;
  int len;
  int k;
  int pair;  // the scanned row; its partner is the row above
  bool partnerMoves;
};

std::vector<std::string> blockRows(std::mt19937& rng, int total, std::size_t width,
                                   const std::vector<Block>& blocks, double scatteredGaps) {
  std::bernoulli_distribution gap(scatteredGaps);
  std::vector<std::string> rows(static_cast<std::size_t>(total), std::string(width, 'A'));
  for (std::string& row : rows) {
    for (char& ch : row) ch = gap(rng) ? '-' : "ACGT"[rng() % 4];
  }
  for (const Block& b : blocks) {
    const auto len = static_cast<std::size_t>(b.len);
    const auto k = static_cast<std::size_t>(b.k);
    for (std::string& row : rows) row.replace(b.at, len, len, '-');
    std::string& mv = rows[static_cast<std::size_t>(b.partnerMoves ? b.pair - 1 : b.pair)];
    std::string& ref = rows[static_cast<std::size_t>(b.partnerMoves ? b.pair : b.pair - 1)];
    for (std::size_t j = 0; j + k < len; ++j) {
      ref[b.at + j] = "ACGT"[rng() % 4];
      mv[b.at + j + k] = ref[b.at + j];
    }
  }
  return rows;
}

// The window lengths of the blocks and of the calls: each block collapses under the call of its
// member and length that pairs each row with the row above.
constexpr int kLengths[] = {4, 6, 9, 11};

// Blocks at the first column, around the columns where the hole first moves, in the middle,
// close after one another, and one ending next to the last column, whose removal takes the
// sweep's limit below its column.
std::vector<Block> spreadBlocks(std::mt19937& rng, std::size_t width, int total, int count) {
  std::vector<std::size_t> places = {0,    1020, 1024,      1031,          1340,
                                     1400, 2050, width / 2, width / 2 + 12};
  while (static_cast<int>(places.size()) < count) places.push_back(rng() % (width - 40));
  std::sort(places.begin(), places.end());
  std::vector<Block> blocks;
  std::size_t free = 0;  // blocks do not overlap
  for (std::size_t at : places) {
    at = std::max(at, free);
    const int len = kLengths[rng() % 4];
    if (at + static_cast<std::size_t>(len) + 20 > width) break;
    const int k = 2 + static_cast<int>(rng() % 2);
    const int pair = 1 + static_cast<int>(rng() % static_cast<unsigned>(total - 1));
    blocks.push_back({at, len, k, pair, rng() % 2 == 0});
    free = at + static_cast<std::size_t>(len) + 1 + rng() % 3;
  }
  const int lastLen = 6;
  blocks.push_back({width - lastLen - 1, lastLen, 3, 1, false});
  return blocks;
}

// The rows with marks that let every sweep start at column 0 and gap counts that let every
// column pass the count test of the gap-column members.
PlainAlignment unevaluated(const std::vector<std::string>& rows) {
  PlainAlignment a;
  a.rows = rows;
  a.consensus = std::string(rows[0].size() + 3, '.');
  a.gaps.assign(a.consensus.size(), static_cast<std::int64_t>(rows.size()));
  a.maxMsa = static_cast<std::int64_t>(rows[0].size());
  return a;
}

// Columns of gaps only before the call: the first removal of a sweep takes them too, wherever
// they lie (left of its column, or far right of the hole).
void addAllGapColumns(std::vector<std::string>& rows, std::mt19937& rng) {
  const std::size_t width = rows[0].size();
  for (std::size_t at : {std::size_t{3}, width / 3, width - 5, width - 2 - rng() % 100}) {
    for (std::string& row : rows) row.insert(at, 1, '-');
  }
}

// Or a run of them at the start, longer than the stretch the hole moves by, and no other: the
// first move comes at the run's end, and its removal takes more columns than lie between the
// sweep's column and the hole.
void addLeadingAllGapRun(std::vector<std::string>& rows) {
  for (std::string& row : rows) row.insert(0, 1500, '-');
}

// The k = 3 and k = 2 members with the block lengths, scanned rows paired with the row above,
// and also with the row two above or all with row 0.
std::vector<OperatorCall> sweepCalls(bool everyPairing) {
  std::vector<OperatorCall> calls;
  for (Operator op : {Operator::kRS3, Operator::kRF3, Operator::kRS2, Operator::kRF2}) {
    for (int len : kLengths) {
      calls.push_back({op, len, 1, 1, 0});
      if (everyPairing) {
        calls.push_back({op, len, 1, 2, 0});
        calls.push_back({op, len, 0, 1, 0});
      }
    }
  }
  return calls;
}

// Runs `call` with the member and with its plain twin (both guarded, or neither); reports the
// first difference. `removed` counts the columns the twin removed.
::testing::AssertionResult sameSweep(const PlainAlignment& before, const OperatorCall& call,
                                     bool guarded, std::int64_t& removed) {
  PlainAlignment twin = before;
  if (guarded) guardPlain(twin);
  bool twinMoved = false;
  callPlain(twin, call, twinMoved);
  removed += before.maxMsa - twin.maxMsa;

  Population pop = populationOnEmptyState();
  if (guarded) {
    guardedToState(before);
  } else {
    plainToState(before);
  }
  bool fastMoved = false;
  callPopulation(pop, call, fastMoved);
  const PlainAlignment fast = plainFromState();
  if (fast.rows != twin.rows) {
    for (std::size_t r = 0; r < fast.rows.size(); ++r) {
      if (fast.rows[r] == twin.rows[r]) continue;
      const std::string& a = fast.rows[r];
      const std::string& b = twin.rows[r];
      std::size_t x = 0;
      while (x < a.size() && x < b.size() && a[x] == b[x]) ++x;
      return ::testing::AssertionFailure()
             << describe(call) << ": row " << r << " differs from column " << x << " on (widths "
             << a.size() << " and " << b.size() << ")";
    }
  }
  if (fast.maxMsa != twin.maxMsa) {
    return ::testing::AssertionFailure()
           << describe(call) << ": max_MSA " << fast.maxMsa << ", plain " << twin.maxMsa;
  }
  if (fastMoved != twinMoved) {
    return ::testing::AssertionFailure() << describe(call) << ": moved " << fastMoved;
  }
  return ::testing::AssertionSuccess();
}

struct SweepShape {
  int rows;
  std::size_t width;
  int blocks;
  bool everyPairing;
  bool leadingRun = false;  // also with the long run of all-gap columns at the start
};

void compareSweeps(std::uint32_t seed, const SweepShape& shape, bool guarded) {
  std::mt19937 rng(seed);
  for (int allGapsBefore = 0; allGapsBefore < (shape.leadingRun ? 3 : 2); ++allGapsBefore) {
    std::vector<std::string> rows = blockRows(
        rng, shape.rows, shape.width, spreadBlocks(rng, shape.width, shape.rows, shape.blocks),
        shape.rows < 64 ? 0.03 : 0.0);
    if (allGapsBefore == 1) addAllGapColumns(rows, rng);
    if (allGapsBefore == 2) addLeadingAllGapRun(rows);
    const PlainAlignment before = unevaluated(rows);
    std::int64_t removed = 0;
    for (const OperatorCall& call : sweepCalls(shape.everyPairing)) {
      EXPECT_TRUE(sameSweep(before, call, guarded, removed))
          << "all-gap columns before (none, some, a run): " << allGapsBefore;
    }
    // The blocks did collapse, each under the call of its shape.
    EXPECT_GT(removed, 2 * shape.blocks) << "the fixture removes too little";
  }
}

TEST(SweepHole, SweepsWithManyRemovalsMatchThePlainTwinOnFewRows) {
  compareSweeps(1, {2, 3000, 60, true, true}, false);
  compareSweeps(2, {8, 6000, 80, true}, false);
  compareSweeps(3, {70, 2600, 30, false}, false);
}

TEST(SweepHole, SweepsWithManyRemovalsMatchThePlainTwinWithTheColumnMajorCopy) {
  compareSweeps(4, {260, 2400, 16, false}, false);
}

TEST(SweepHole, GuardedSweepsWithManyRemovalsMatchTheGuardedTwin) {
  compareSweeps(5, {6, 3000, 40, true}, true);
  compareSweeps(6, {260, 1700, 10, false}, true);
}

// The first removal of a sweep takes a long run of all-gap columns left of its column with the
// collapsed block: more columns than lay between the column and the hole. The same column is
// then tested again on the shortened rows, where a second block now lies for the next pair.
TEST(SweepHole, ARemovalOfManyColumnsLeftOfTheSweepIsFollowedAtTheSameColumn) {
  std::mt19937 rng(99);
  const std::size_t run = 1500;
  std::vector<Block> blocks = {{run, 6, 3, 1, false}, {2 * run + 3, 6, 3, 2, false}};
  std::vector<std::string> rows = blockRows(rng, 3, 6000, blocks, 0.0);
  for (std::string& row : rows) row.replace(0, run, run, '-');
  const PlainAlignment before = unevaluated(rows);
  std::int64_t removed = 0;
  EXPECT_TRUE(sameSweep(before, {Operator::kRS3, 6, 1, 1, 0}, false, removed));
  EXPECT_EQ(removed, static_cast<std::int64_t>(run) + 6) << "both blocks collapse";
}

// Block shifts and the other operators in turn inside one LiveGaps scope on wide rows: the
// tally (and the guard) the calls share must come out of every sweep's hole exact.
TEST(SweepHole, CallsSharingOneTallyMatchThePlainTwinCallByCall) {
  std::mt19937 rng(7);
  for (bool guarded : {false, true}) {
    std::vector<std::string> rows = blockRows(rng, 5, 4000, spreadBlocks(rng, 4000, 5, 50), 0.05);
    addAllGapColumns(rows, rng);
    const PlainAlignment start = unevaluated(rows);
    PlainAlignment twin = start;
    Population pop = populationOnEmptyState();
    if (guarded) {
      guardPlain(twin);
      guardedToState(start);
    } else {
      plainToState(start);
    }
    const LiveGaps live;
    const OperatorCall calls[] = {{Operator::kRS3, 9, 1, 1, 0},  {Operator::kRSG, 3, 1, 1, 0},
                                  {Operator::kRF3, 6, 1, 1, 0},  {Operator::kRS1, 5, 1, 1, 0},
                                  {Operator::kRS2, 4, 1, 1, 0},  {Operator::kN, 0, 1, 1, 0},
                                  {Operator::kRF2, 11, 1, 2, 0}, {Operator::kRF2S, 4, 1, 1, 0},
                                  {Operator::kRS2, 7, 0, 1, 0},  {Operator::kRS3, 11, 1, 1, 0}};
    for (const OperatorCall& call : calls) {
      bool fastMoved = false;
      bool twinMoved = false;
      callPopulation(pop, call, fastMoved);
      callPlain(twin, call, twinMoved);
      const PlainAlignment fast = plainFromState();
      ASSERT_EQ(fast.rows, twin.rows) << describe(call) << (guarded ? " guarded" : "");
      ASSERT_EQ(fast.maxMsa, twin.maxMsa) << describe(call);
      ASSERT_EQ(fastMoved, twinMoved) << describe(call);
    }
  }
}

}  // namespace
}  // namespace zorvi::testing
