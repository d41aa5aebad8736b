// The move guard's decisions and tallies against the plain score recomputed pair by pair.

#include <algorithm>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "align/column_gaps.h"
#include "align/move_guard.h"
#include "align/population.h"
#include "align/substitution.h"
#include "reference/guard_reference.h"
#include "run/run_state.h"
#include "support/alignment_check.h"
#include "support/fixtures.h"

namespace zorvi::testing {
namespace {

std::vector<std::string> randomRows(std::mt19937& rng) { return randomRelatedRows(rng, 2, 10); }

// ---- The guard's own tallies ----------------------------------------------------------------

// Random candidate moves, kept or refused by the guard, and removals of all-gap columns: every
// decision must be the plain twin's, and at the end the tallies must score the rows as they now
// stand. Columns are tallied as moves first touch them, so the decisions check the tallies of
// columns counted before and after removals; the score at the end checks every column.
TEST(MoveGuard, DecisionsAndTalliesFollowThePlainScoreThroughMovesAndRemovals) {
  std::mt19937 rng(4417);
  int kept = 0, refused = 0;
  for (int round = 0; round < 300; ++round) {
    PlainAlignment a;
    a.rows = randomRows(rng);
    a.maxMsa = static_cast<std::int64_t>(a.rows[0].size());
    guardedToState(a);
    const SubstitutionMatrix& m = matrixOf(a.rows);
    std::vector<std::string>& rows = state().aChromo;
    rows.pop_back();  // the consensus row plays no part here
    MoveGuard guard;
    for (int step = 0; step < 40; ++step) {
      const int r = between(rng, 0, static_cast<int>(rows.size()) - 1);
      const auto width = static_cast<int>(rows[0].size());
      std::string after = rows[r];
      bool decision = false;
      if (chance(rng, 0.5) && width >= 2) {
        const int len = between(rng, 2, std::min(width, 11));
        const int shift = between(rng, 1, std::min(3, len - 1));
        const int c = between(rng, 0, width - len);
        // As in every operator, the positions the block leaves hold gaps.
        if (rows[r].compare(c, shift, std::string(shift, '-')) != 0) continue;
        for (int j = 0; j < len; ++j) after[c + j] = j + shift < len ? rows[r][c + j + shift] : '-';
        decision = guard.keepsShift(r, c, len, shift);
      } else {
        const int from = between(rng, 0, width - 1);
        const int to = between(rng, 0, width - 1);
        if (rows[r][from] == '-' || rows[r][to] != '-') continue;
        std::swap(after[from], after[to]);
        decision = guard.keepsStep(r, from, to);
      }
      std::vector<std::string> moved = rows;
      moved[r] = after;
      ASSERT_EQ(decision, plainMatrixScore(moved, m) >= plainMatrixScore(rows, m))
          << show(rows) << " ->" << show(moved);
      if (decision) rows = moved;
      (decision ? kept : refused) += 1;
      if (chance(rng, 0.2)) {
        for (std::size_t c = rows[0].size(); c-- > 0;) {
          auto gapAtC = [c](const std::string& q) { return q[c] == '-'; };
          if (std::all_of(rows.begin(), rows.end(), gapAtC)) {
            for (std::string& q : rows) q.erase(c, 1);
          }
        }
        guard.dropAllGapColumns();
        ASSERT_EQ(guard.width(), static_cast<std::int64_t>(rows[0].size()));
      }
    }
    ASSERT_EQ(guard.score(), plainMatrixScore(rows, m)) << show(rows);
  }
  // Both kinds of decision were tried many times.
  EXPECT_GT(kept, 1000);
  EXPECT_GT(refused, 1000);
}

// With enough rows for the live tally's column-major copy, a guard that reads the rows' bytes
// from it decides every move as one that reads the rows, and both tally the same scores, through
// kept moves written by the tally and removals of all-gap columns.
TEST(MoveGuard, ReadingTheColumnMajorCopyDecidesAsReadingTheRows) {
  std::mt19937 rng(2718);
  for (int round = 0; round < 4; ++round) {
    const int total = ColumnGaps::kMirrorRows + between(rng, 0, 40);
    const int width = between(rng, 12, 40);
    std::vector<std::string> rows(static_cast<std::size_t>(total), std::string(width, '-'));
    const std::string letters = round % 2 ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY";
    for (std::string& row : rows) {
      for (char& ch : row) {
        if (chance(rng, 0.6)) ch = letters[rng() % letters.size()];
      }
    }
    setAlignment(rows);
    state().accurate = true;
    std::vector<std::string>& text = state().aChromo;
    ColumnGaps gaps;
    ASSERT_TRUE(gaps.mirrored());
    MoveGuard byColumn, byRow;
    // Most moves fall on a few rows, so that bytes written by earlier moves are read again.
    for (int step = 0; step < 1500; ++step) {
      const int r = chance(rng, 0.8) ? between(rng, 0, 9) : between(rng, 0, total - 1);
      const auto w = static_cast<int>(text[0].size());
      if (w < 4) break;
      if (chance(rng, 0.6)) {
        const int len = between(rng, 2, std::min(w, 11));
        const int shift = between(rng, 1, std::min(3, len - 1));
        const int c = between(rng, 0, w - len);
        if (text[r].compare(c, shift, std::string(shift, '-')) != 0) continue;
        const bool kept = byColumn.keepsShift(r, c, len, shift, &gaps);
        ASSERT_EQ(kept, byRow.keepsShift(r, c, len, shift)) << "step " << step;
        if (kept) gaps.shiftLeft(text[r], r, static_cast<std::size_t>(c), len, shift);

      } else {
        const int from = between(rng, 0, w - 1);
        const int to = between(rng, 0, w - 1);
        if (text[r][from] == '-' || text[r][to] != '-') continue;
        const bool kept = byColumn.keepsStep(r, from, to, &gaps);

        ASSERT_EQ(kept, byRow.keepsStep(r, from, to)) << "step " << step;
        if (kept) {
          gaps.forget(r, static_cast<std::size_t>(from), static_cast<std::size_t>(from) + 1);
          gaps.forget(r, static_cast<std::size_t>(to), static_cast<std::size_t>(to) + 1);
          std::swap(text[r][from], text[r][to]);
          gaps.count(r, static_cast<std::size_t>(from), static_cast<std::size_t>(from) + 1);
          gaps.count(r, static_cast<std::size_t>(to), static_cast<std::size_t>(to) + 1);
        }
      }
      if (chance(rng, 0.05)) {
        bool moved = false;
        gaps.removeAllGapColumns(moved);
        byColumn.dropAllGapColumns();
        byRow.dropAllGapColumns();
      }
    }
    std::vector<std::string> now(text.begin(), text.begin() + total);
    const std::int64_t want = plainMatrixScore(now, matrixOf(now));
    EXPECT_EQ(byColumn.score(), want);
    EXPECT_EQ(byRow.score(), want);
  }
}

// The guard tells the alphabet from the rows' letters: DNA when nine letters in ten are A, C, G,
// T, U or N (gaps not counted), and scores with that matrix. Rows of 20 columns take the
// 16-column path and the column-by-column tail.
TEST(MoveGuard, ScoresWithTheMatrixOfTheLettersAlphabet) {
  struct Case {
    std::vector<std::string> rows;
    bool dna;
  };
  const Case cases[] = {
      {{"ACGTACGTAL", "ACGTACGTAL"}, true},                       // 18 of 20
      {{"ACGTACGTLL", "ACGTACGTAL"}, false},                      // 17 of 20
      {{"ACGUNACGUA", "ACGUN-CGUL"}, true},                       // U and N count, gaps do not
      {{"ACGTACGTACGTACGTACGL", "ACGTACGTACGTACGTACG-"}, true},   // 38 of 39
      {{"ACGTACGTACGTACGTALLL", "ACGTACGTACGTACGTALLL"}, false},  // 34 of 40
      {{"ACGUNACGUNACGUNACGUA", "ACGUNACGUNACGUN-CGUL"}, true},   // 38 of 39
      {{"NNNNNNNNNNNNNNNNLLLL", "NNNNNNNNNNNNNNNNLLLL"}, false},  // 32 of 40
      {{"-LIVMF-", "WY-KR-E"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.rows));
    PlainAlignment a;
    a.rows = c.rows;
    a.maxMsa = static_cast<std::int64_t>(c.rows[0].size());
    plainToState(a);
    state().accurate = true;
    MoveGuard guard;
    const SubstitutionMatrix m = c.dna ? SubstitutionMatrix::dna() : SubstitutionMatrix::blosum62();
    EXPECT_EQ(guard.score(), plainMatrixScore(c.rows, m));
    EXPECT_EQ(&matrixOf(c.rows) == &matrixOf({"ACGT", "ACGT"}), c.dna);
  }
}

TEST(MoveGuard, NoGuardOutsideTheAccurateMode) {
  PlainAlignment a;
  a.rows = {"AC-T", "A-CT"};
  a.maxMsa = 4;
  plainToState(a);
  EXPECT_FALSE(guardForMode().has_value());
  state().accurate = true;
  EXPECT_TRUE(guardForMode().has_value());
}

}  // namespace
}  // namespace zorvi::testing
