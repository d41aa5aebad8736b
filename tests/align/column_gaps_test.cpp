// The live gap tally after shifts made in one pass, against a tally built afresh from the rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "align/column_gaps.h"
#include "align/sweep.h"
#include "run/run_state.h"
#include "support/fixtures.h"

namespace zorvi::testing {
namespace {

// What a sweep can see of a tally: the gap columns, the bytes and the candidate masks of a few
// patterns at every column, for every pairing kind.
void expectSameTally(const ColumnGaps& live, const ColumnGaps& fresh) {
  const RunState& s = state();
  const std::int64_t width = static_cast<std::int64_t>(s.aChromo[0].size());
  const std::array<RowTerm, 2> patterns[] = {{{{false, true, 0}, {true, false, 0}}},
                                             {{{true, true, 0}, {false, true, 1}}},
                                             {{{false, false, 0}, {true, true, 2}}}};
  std::vector<std::uint64_t> a, b;
  for (std::int64_t c = 0; c < width; ++c) {
    ASSERT_EQ(live.anyGap(c), fresh.anyGap(c)) << "column " << c;
    for (int r = 0; r < s.TOTAL; ++r) ASSERT_EQ(live.at(r, c), fresh.at(r, c)) << r << "," << c;
    ASSERT_EQ(live.gapCount(c), fresh.gapCount(c)) << "column " << c;
    for (const auto& terms : patterns) {
      if (c + 2 >= width) break;
      for (const Pairing pairing : {Pairing{1, 1, 0}, Pairing{2, 0, 0}}) {
        live.candidates(terms, c, pairing, a);
        fresh.candidates(terms, c, pairing, b);
        ASSERT_EQ(a, b) << "column " << c;
      }
    }
  }
}

// The letters of every row, which the column-major copy keeps up to date for the evaluation.
void expectRowLetters(const ColumnGaps& tally) {
  const RunState& s = state();
  if (!tally.mirrored()) return;
  for (int r = 0; r < s.TOTAL; ++r) {
    const std::string& row = s.aChromo[static_cast<std::size_t>(r)];
    const auto letters = static_cast<std::int64_t>(
        row.size() - static_cast<std::size_t>(std::count(row.begin(), row.end(), '-')));
    ASSERT_EQ(tally.rowLetters(r), letters) << "row " << r;
  }
}

// Random window shifts made by shiftLeft on one tally while a second one brackets the same
// changes with forget and count; now and then all-gap columns go. Both must equal a tally built
// from the rows, with few rows and with enough for the column-major copy.
TEST(ColumnGaps, ShiftsInOnePassLeaveTheTallyAFreshOneWouldHave) {
  std::mt19937 rng(303);
  for (const int total : {5, 12, ColumnGaps::kMirrorRows + 3}) {
    const std::size_t width = 40;
    std::vector<std::string> rows(static_cast<std::size_t>(total), std::string(width, '-'));
    for (std::string& row : rows) {
      for (char& ch : row) ch = rng() % 2 ? "ACDE"[rng() % 4] : '-';
    }
    setAlignment(rows);
    std::vector<std::string>& text = state().aChromo;
    std::optional<ColumnGaps> oneWay(std::in_place), bracketed(std::in_place);
    for (int step = 0; step < 300; ++step) {
      const int w = static_cast<int>(text[0].size());
      if (w < 4) break;
      const int row = static_cast<int>(rng() % static_cast<unsigned>(total));
      const int len = 2 + static_cast<int>(rng() % static_cast<unsigned>(std::min(w, 12) - 1));
      const int shift = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(3, len - 1)));
      const auto c = static_cast<std::size_t>(rng() % static_cast<unsigned>(w - len + 1));
      bracketed->forget(row, c, c + static_cast<std::size_t>(len));
      oneWay->shiftLeft(text[static_cast<std::size_t>(row)], row, c, len, shift);
      bracketed->count(row, c, c + static_cast<std::size_t>(len));
      if (step % 50 == 49) {
        bool moved = false;
        const std::vector<std::string> before(text.begin(), text.begin() + total);
        oneWay->removeAllGapColumns(moved);
        // The second tally sees the same removal on rows restored from before it.
        for (int r = 0; r < total; ++r)
          text[static_cast<std::size_t>(r)] = before[static_cast<std::size_t>(r)];
        bracketed->removeAllGapColumns(moved);
      }
      if (step % 25 == 0) {
        const ColumnGaps fresh;
        SCOPED_TRACE(std::to_string(total) + " rows, step " + std::to_string(step));
        expectSameTally(*oneWay, fresh);
        expectSameTally(*bracketed, fresh);
        expectRowLetters(*oneWay);
        expectRowLetters(*bracketed);
      }
    }
  }
}

// A tally of many cells is built on all the threads of the run, each stretch of columns apart;
// it must be the one a single thread builds, and hold the rows' bytes and letters.
TEST(ColumnGaps, ATallyBuiltOnSeveralThreadsIsTheOneThreadsTally) {
  std::mt19937 rng(1729);
  for (const auto& [total, width] :
       std::vector<std::pair<int, std::size_t>>{{700, 6001}, {333, 12700}}) {
    std::vector<std::string> rows(static_cast<std::size_t>(total), std::string(width, '-'));
    for (std::string& row : rows) {
      for (char& ch : row) ch = rng() % 10 < 8 ? '-' : "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
    }
    setAlignment(rows);
    state().threads = 1;
    const ColumnGaps single;
    state().threads = 4;
    const ColumnGaps shared;
    state().threads = 1;
    SCOPED_TRACE(std::to_string(total) + " rows, " + std::to_string(width) + " columns");
    ASSERT_TRUE(shared.mirrored());
    expectSameTally(shared, single);
    expectRowLetters(shared);
    for (int r = 0; r < total; r += 37) {
      for (std::size_t c = 0; c < width; c += 11) {
        ASSERT_EQ(shared.at(r, static_cast<std::int64_t>(c)), rows[static_cast<std::size_t>(r)][c]);
      }
    }
  }
}

// The same windows shifted by shiftLeft and by the plain row shift give the same rows, with the
// row text written straight and with the column-major copy as the source of the moved bytes.
TEST(ColumnGaps, ShiftLeftWritesThePlainShiftsRow) {
  std::mt19937 rng(77);
  for (const int total : {2, ColumnGaps::kMirrorRows + 1}) {
    std::vector<std::string> rows(static_cast<std::size_t>(total));
    for (std::string& row : rows) {
      for (int c = 0; c < 20; ++c)
        row.push_back(rng() % 2 ? 'A' + static_cast<char>(rng() % 3) : '-');
    }
    setAlignment(rows);
    ColumnGaps gaps;
    std::vector<std::string> plain = rows;
    for (int trial = 0; trial < 200; ++trial) {
      const int r = static_cast<int>(rng() % static_cast<unsigned>(total));
      const int len = 2 + static_cast<int>(rng() % 10);
      const int shift = 1 + static_cast<int>(rng() % static_cast<unsigned>(len - 1));
      const int c = static_cast<int>(rng() % static_cast<unsigned>(21 - len));
      const std::string row = plain[static_cast<std::size_t>(r)];
      shiftWindowLeft(plain[static_cast<std::size_t>(r)], c, len, shift);
      gaps.shiftLeft(state().aChromo[static_cast<std::size_t>(r)], r, static_cast<std::size_t>(c),
                     len, shift);
      for (int q = 0; q < total; ++q) {
        ASSERT_EQ(state().aChromo[static_cast<std::size_t>(q)], plain[static_cast<std::size_t>(q)])
            << total << " rows, row " << r << " was " << row << " c " << c << " len " << len
            << " shift " << shift;
        ASSERT_EQ(gaps.at(q, c), plain[static_cast<std::size_t>(q)][static_cast<std::size_t>(c)]);
      }
    }
  }
}

}  // namespace
}  // namespace zorvi::testing
