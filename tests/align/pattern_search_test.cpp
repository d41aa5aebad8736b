// The pair search against a plain reading of a grid of gaps, pair by pair: candidates and holds
// for every kind of pairing (lockstep with the partner at the scanned row or above it, 64 rows
// or more away; one fixed partner), with the rows in one word and in several; refresh after a
// row is rewritten; and dropLetterless against the letter test it stands in for.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "align/gap_masks.h"
#include "align/gap_pattern.h"
#include "align/gap_tally.h"
#include "align/pattern_search.h"

namespace zorvi {
namespace {

// A grid of gaps ('-') and letters, with the masks and tally a live tally would hold for it.
struct Fixture {
  std::vector<std::string> grid;
  GapMasks masks;
  GapTally tally;

  Fixture(int rows, std::size_t width, std::mt19937& rng) {
    grid.assign(static_cast<std::size_t>(rows), std::string(width, 'A'));
    // Columns of every mix, from nearly no gaps to nearly all, so that every early answer of
    // the counts is reached.
    for (std::size_t c = 0; c < width; ++c) {
      const unsigned share = rng() % 11;
      for (std::string& row : grid) row[c] = rng() % 10 < share ? '-' : 'A';
    }
    masks.reset(rows, width);
    tally.reset(rows, width, false);
    for (int r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < width; ++c) {
        if (!gapAt(r, static_cast<std::int64_t>(c))) continue;
        masks.set(r, c, true);
        tally.addGaps(c, 1);
      }
    }
    tally.noteAllGapColumns();
  }

  int rows() const { return static_cast<int>(grid.size()); }
  // A row outside the grid holds letters only.
  bool gapAt(int row, std::int64_t c) const {
    return row >= 0 && row < rows() &&
           grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] == '-';
  }
  void write(int row, std::size_t c, bool gap) {
    if (gapAt(row, static_cast<std::int64_t>(c)) == gap) return;
    grid[static_cast<std::size_t>(row)][c] = gap ? '-' : 'A';
    masks.set(row, c, gap);
    tally.gapChanged(row, c, gap);
  }

  bool plainHolds(std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing,
                  int r) const {
    for (const RowTerm& term : terms) {
      if (gapAt(term.onPartner ? pairing.partnerOf(r) : r, c + term.offset) != term.gap) {
        return false;
      }
    }
    return true;
  }
  // Bit r for each scanned row r (first to the last row) whose pair holds.
  std::vector<std::uint64_t> plainCandidates(std::span<const RowTerm> terms, std::int64_t c,
                                             const Pairing& pairing) const {
    std::vector<std::uint64_t> mask(masks.words(), 0);
    for (int r = pairing.first; r < rows(); ++r) {
      if (plainHolds(terms, c, pairing, r))
        mask[static_cast<std::size_t>(r) / 64] |= std::uint64_t{1} << (r % 64);
    }
    return mask;
  }
};

std::vector<RowTerm> randomTerms(std::mt19937& rng) {
  std::vector<RowTerm> terms(1 + rng() % 4);
  for (RowTerm& term : terms) {
    term = {rng() % 2 == 0, rng() % 2 == 0, static_cast<int>(rng() % 3)};
  }
  return terms;
}

// Pairings whose every scanned row has its partner inside the rows, as a sweep's have: in
// lockstep a partner at the scanned row or up to 70 rows above it, or one fixed partner; and
// a first scanned row past the last.
std::vector<Pairing> pairingsFor(int rows, std::mt19937& rng) {
  std::vector<Pairing> out;
  for (const int shift : {0, 1, 7, 63, 64, 70}) {
    if (shift >= rows) continue;
    const int first = shift + static_cast<int>(rng() % static_cast<unsigned>(rows - shift));
    out.push_back({first, 1, first - shift});
  }
  const int first = static_cast<int>(rng() % static_cast<unsigned>(rows));
  out.push_back({first, 0, static_cast<int>(rng() % static_cast<unsigned>(rows))});
  out.push_back({rows, 1, rows - 1});
  return out;
}

TEST(PatternSearch, CandidatesAndHoldsArePlainPairByPairReadings) {
  std::mt19937 rng(8128);
  PatternSearch search;
  for (const int rows : {1, 2, 40, 63, 64, 65, 130, 300}) {
    for (int round = 0; round < 12; ++round) {
      const Fixture fx(rows, 24, rng);
      for (const Pairing& pairing : pairingsFor(rows, rng)) {
        std::vector<std::uint64_t> reused;
        for (std::int64_t c = 0; c + 2 < 24; ++c) {
          const std::vector<RowTerm> terms = randomTerms(rng);
          const std::vector<std::uint64_t> want = fx.plainCandidates(terms, c, pairing);
          SCOPED_TRACE(std::to_string(rows) + " rows, first " + std::to_string(pairing.first) +
                       " lockstep " + std::to_string(pairing.lockstep) + " partner " +
                       std::to_string(pairing.partner) + " column " + std::to_string(c));
          // A sweep's first call hands an empty mask, the later ones the mask of the last.
          std::vector<std::uint64_t> fresh;
          search.candidates(fx.tally, fx.masks, terms, c, pairing, fresh);
          ASSERT_EQ(fresh, want);
          search.candidates(fx.tally, fx.masks, terms, c, pairing, reused);
          ASSERT_EQ(reused, want);
          for (int r = pairing.first; r < rows; ++r) {
            ASSERT_EQ(PatternSearch::holds(fx.masks, terms, c, pairing, r),
                      fx.plainHolds(terms, c, pairing, r))
                << "row " << r;
          }
        }
      }
    }
  }
}

// After a move rewrites one row in the window, refresh must leave every bit above the visited
// row as a new search would give it.
TEST(PatternSearch, RefreshAfterARowRewriteGivesTheNewSearchAboveTheVisitedRow) {
  std::mt19937 rng(496);
  PatternSearch search;
  for (const int rows : {3, 64, 65, 200}) {
    for (int round = 0; round < 300; ++round) {
      Fixture fx(rows, 12, rng);
      const std::vector<RowTerm> terms = randomTerms(rng);
      const std::vector<Pairing> pairings = pairingsFor(rows, rng);
      const Pairing pairing = pairings[rng() % pairings.size()];
      if (pairing.first >= rows) continue;
      const std::int64_t c = static_cast<std::int64_t>(rng() % 8);
      std::vector<std::uint64_t> mask;
      search.candidates(fx.tally, fx.masks, terms, c, pairing, mask);
      const int after =
          pairing.first + static_cast<int>(rng() % static_cast<unsigned>(rows - pairing.first));
      const int moved = static_cast<int>(rng() % static_cast<unsigned>(rows));
      for (int j = 0; j < 4; ++j) fx.write(moved, static_cast<std::size_t>(c + j), rng() % 2 == 0);
      search.refresh(fx.tally, fx.masks, terms, c, pairing, moved, after, mask);
      const std::vector<std::uint64_t> want = fx.plainCandidates(terms, c, pairing);
      for (int r = after + 1; r < rows; ++r) {
        const auto w = static_cast<std::size_t>(r) / 64;
        ASSERT_EQ((mask[w] >> (r % 64)) & 1, (want[w] >> (r % 64)) & 1)
            << rows << " rows, round " << round << ", moved " << moved << ", after " << after
            << ", row " << r;
      }
    }
  }
}

// dropLetterless clears exactly the pairs in which no letter of the reference row in the
// window's first len - k columns has a letter of the moved row k columns on.
TEST(PatternSearch, DropLetterlessClearsExactlyThePairsWithoutTwoLettersToLineUp) {
  std::mt19937 rng(33550336);
  PatternSearch search;
  for (const int rows : {5, 64, 100, 257}) {
    for (int round = 0; round < 40; ++round) {
      const Fixture fx(rows, 20, rng);
      for (const int shift : {0, 1, 16, 63}) {
        if (shift >= rows) continue;
        for (const int k : {1, 2, 3}) {
          for (const bool movesPartner : {false, true}) {
            const int len = k + 1 + static_cast<int>(rng() % 6);
            const std::int64_t c =
                static_cast<std::int64_t>(rng() % static_cast<unsigned>(20 - len + 1));
            std::vector<std::uint64_t> mask(fx.masks.words(), 0);
            for (int r = shift; r < rows; ++r) {
              if (rng() % 3 != 0)
                mask[static_cast<std::size_t>(r) / 64] |= std::uint64_t{1} << (r % 64);
            }
            std::vector<std::uint64_t> want = mask;
            for (int r = shift; r < rows; ++r) {
              const int mv = movesPartner ? r - shift : r;
              const int ref = movesPartner ? r : r - shift;
              bool lines = false;
              for (int j = 0; j + k < len; ++j) {
                lines = lines || (!fx.gapAt(ref, c + j) && !fx.gapAt(mv, c + j + k));
              }
              if (!lines) want[static_cast<std::size_t>(r) / 64] &= ~(std::uint64_t{1} << (r % 64));
            }
            search.dropLetterless(fx.masks, c, len, k, movesPartner, shift, mask);
            ASSERT_EQ(mask, want) << rows << " rows, shift " << shift << ", k " << k
                                  << (movesPartner ? ", partner moves" : ", scanned row moves")
                                  << ", column " << c << ", len " << len;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zorvi
