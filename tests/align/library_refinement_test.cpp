// The refinement on a pair library: the consistency score it keeps rising against the plain
// score summed pair by pair over the rows, on random libraries (whose two directions differ)
// and random starting alignments.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "align/profile/guide_tree.h"
#include "align/profile/library_join.h"
#include "align/profile/library_refinement.h"
#include "align/profile/pair_library.h"
#include "align/profile/refinement.h"
#include "align/profile/score_model.h"
#include "align/profile/sequence_weights.h"
#include "align/substitution.h"
#include "support/library_groups.h"

namespace zorvi::profile {
namespace {

// A random library: each residue lists about a third of the other sequences' residues, with
// weights in sixteenths, drawn for (x_p, y_q) and (y_q, x_p) alone.
PairLibrary randomLibrary(std::mt19937& rng, const std::vector<int>& lengths) {
  PairLibrary library(lengths);
  std::vector<std::vector<LibraryEntry>> lists;
  const int n = static_cast<int>(lengths.size());
  for (int x = 0; x < n; ++x) {
    for (int p = 0; p < lengths[x]; ++p) {
      std::vector<LibraryEntry> list;
      for (int y = 0; y < n; ++y) {
        for (int q = 0; y != x && q < lengths[y]; ++q) {
          // Mostly near the diagonal, as pairwise alignments put them.
          const int near = std::abs(q * lengths[x] - p * lengths[y]) <= 2 * lengths[x] ? 2 : 9;
          if (rng() % near == 0)
            list.push_back({y, q, static_cast<float>(1 + rng() % 16) / 16.0f});
        }
      }
      lists.push_back(std::move(list));
    }
  }
  library.assign(std::move(lists));
  return library;
}

// Every sequence in one group, joined along random paths in input order.
LibraryGroup randomGroup(std::mt19937& rng, const std::vector<int>& lengths) {
  std::vector<int> members(lengths.size());
  for (std::size_t k = 0; k < members.size(); ++k) members[k] = static_cast<int>(k);
  return testing::randomGroup(rng, members, lengths);
}

GuideTree randomTree(std::mt19937& rng, int n) {
  std::vector<float> d(static_cast<std::size_t>(n) * n, 0.0f);
  for (int x = 0; x < n; ++x) {
    for (int y = x + 1; y < n; ++y) {
      const float v = static_cast<float>(rng() % 1000) / 1000.0f;
      d[static_cast<std::size_t>(x) * n + y] = v;
      d[static_cast<std::size_t>(y) * n + x] = v;
    }
  }
  return upgmaTree(d, n);
}

std::vector<std::string> lettersOf(std::mt19937& rng, const std::vector<int>& lengths) {
  std::vector<std::string> sequences;
  for (const int l : lengths) {
    std::string q;
    for (int p = 0; p < l; ++p) q.push_back("ACDEFGHIKLMNPQRSTVWY"[rng() % 20]);
    sequences.push_back(q);
  }
  return sequences;
}

// The weighted sum-of-pairs score of every pair of rows, pair by pair.
double allPairsScore(const std::vector<std::string>& rows, const std::vector<float>& weights,
                     const ScoreModel& model) {
  double sum = 0;
  for (std::size_t x = 0; x < rows.size(); ++x) {
    for (std::size_t y = x + 1; y < rows.size(); ++y)
      sum += splitPairScore({rows[x], rows[y]}, {weights[x], weights[y]}, model, {1, 0});
  }
  return sum;
}

// The rows spell their sequences and no column is all gaps.
void expectSound(const std::vector<std::string>& rows, const std::vector<std::string>& sequences) {
  ASSERT_EQ(rows.size(), sequences.size());
  for (std::size_t x = 0; x < rows.size(); ++x) {
    ASSERT_EQ(rows[x].size(), rows[0].size());
    std::string letters = rows[x];
    letters.erase(std::remove(letters.begin(), letters.end(), '-'), letters.end());
    EXPECT_EQ(letters, sequences[x]);
  }
  for (std::size_t c = 0; c < rows[0].size(); ++c) {
    bool held = false;
    for (const std::string& r : rows) held = held || r[c] != '-';
    EXPECT_TRUE(held) << "column " << c;
  }
}

TEST(LibraryRefinement, ScoreOfTheGroupIsThePlainScoreOfItsRows) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 6; ++trial) {
    const int n = 3 + static_cast<int>(rng() % 5);
    std::vector<int> lengths;
    for (int x = 0; x < n; ++x) lengths.push_back(1 + static_cast<int>(rng() % 9));
    const PairLibrary library = randomLibrary(rng, lengths);
    const LibraryGroup g = randomGroup(rng, lengths);
    const std::vector<std::string> sequences = lettersOf(rng, lengths);
    std::vector<float> weights;
    for (int x = 0; x < n; ++x) weights.push_back(static_cast<float>(1 + rng() % 4) / 4.0f);
    // Summed by hand: every column, every pair of rows with a residue in both, both directions.
    const std::vector<std::string> rows = groupRows(sequences, g);
    double want = 0;
    std::vector<int> pos(static_cast<std::size_t>(n), 0);
    for (std::size_t c = 0; c < rows[0].size(); ++c) {
      std::vector<int> at(static_cast<std::size_t>(n), -1);
      for (int x = 0; x < n; ++x)
        if (rows[x][c] != '-') at[x] = pos[x]++;
      for (int x = 0; x < n; ++x) {
        for (int y = x + 1; y < n; ++y) {
          if (at[x] < 0 || at[y] < 0) continue;
          want += weights[x] * weights[y] *
                  (library.weight(x, at[x], y, at[y]) + library.weight(y, at[y], x, at[x])) / 2.0;
        }
      }
    }
    EXPECT_DOUBLE_EQ(consistencyScore(rows, library, weights), want);
    EXPECT_DOUBLE_EQ(consistencyScore(g, library, weights), want);
  }
}

TEST(LibraryRefinement, KeptSplitsNeverLowerTheScore) {
  std::mt19937 rng(2027);
  LibrarySettings gaps;  // the protein joins' free gaps ...
  LibrarySettings dear;  // ... and the nucleotide joins' dear ones
  dear.open = 0.3f;
  dear.extend = 0.08f;
  for (int trial = 0; trial < 8; ++trial) {
    const int n = 3 + static_cast<int>(rng() % 6);
    std::vector<int> lengths;
    for (int x = 0; x < n; ++x) lengths.push_back(4 + static_cast<int>(rng() % 10));
    const PairLibrary library = randomLibrary(rng, lengths);
    const LibraryGroup start = randomGroup(rng, lengths);
    const GuideTree tree = randomTree(rng, n);
    const std::vector<float> weights = sequenceWeights(tree, n);
    const std::vector<std::string> sequences = lettersOf(rng, lengths);
    const LibrarySettings& costs = trial % 2 ? dear : gaps;
    const ScoreModel model(sequences, SubstitutionMatrix::blosum62(),
                           GapCosts{10.0f, 1.0f, 10.0f, 1.0f});
    LibraryRefineOptions options;
    // Every third trial also checks the sum-of-pairs score of the pairs across each split.
    const bool check = trial % 3 == 2;
    if (check) {
      options.model = &model;
      options.sequences = &sequences;
    }
    options.rounds = 3;
    options.leavesFirst = trial % 3 == 0;
    options.seed = static_cast<std::uint32_t>(trial);
    options.bipartitions = trial % 4 == 1 ? 3 : 0;
    // Budgets that grow split by split: each run takes the splits of the one before and more,
    // so the plain score may only rise from one to the next, by what the refinement says.
    double before = consistencyScore(groupRows(sequences, start), library, weights);
    const double first = before;
    double pairsBefore = allPairsScore(groupRows(sequences, start), weights, model);
    int kept = 0;
    for (double cells = 0; cells < 4e4; cells = cells * 1.5 + 50) {
      options.cells = cells;
      LibraryGroup g = start;
      const LibraryRefineStats stats =
          refineLibraryGroup(g, tree, weights, library, costs, options);
      const std::vector<std::string> rows = groupRows(sequences, g);
      expectSound(rows, sequences);
      const double after = consistencyScore(rows, library, weights);
      EXPECT_GE(after, before - 1e-9) << trial << " " << cells;
      EXPECT_NEAR(after - first, stats.gain, 1e-4 * (1 + first)) << trial << " " << cells;
      EXPECT_LE(stats.cells, cells);
      if (check) {
        const double pairs = allPairsScore(rows, weights, model);
        EXPECT_GE(pairs, pairsBefore - 1e-6 * (1 + std::fabs(pairsBefore))) << trial << " " << cells;
        pairsBefore = pairs;
      }
      if (stats.accepted == 0) {
        EXPECT_EQ(rows, groupRows(sequences, start));
      }
      before = after;
      kept = std::max(kept, stats.accepted);
    }
    // Random starts leave something to gain.
    EXPECT_GT(kept, 0) << trial;
    EXPECT_GT(before, first) << trial;
  }
}

// The weighted pairs the rows align (w_x w_y for every two residues in one column).
double alignedPairs(const std::vector<std::string>& rows, const std::vector<float>& weights) {
  double sum = 0;
  for (std::size_t c = 0; c < rows[0].size(); ++c) {
    for (std::size_t x = 0; x < rows.size(); ++x) {
      for (std::size_t y = x + 1; y < rows.size(); ++y)
        if (rows[x][c] != '-' && rows[y][c] != '-')
          sum += static_cast<double>(weights[x]) * static_cast<double>(weights[y]);
    }
  }
  return sum;
}

TEST(LibraryRefinement, ThresholdIsPaidByEveryAlignedPair) {
  std::mt19937 rng(77);
  for (int trial = 0; trial < 12; ++trial) {
    const int n = 3 + static_cast<int>(rng() % 6);
    std::vector<int> lengths;
    for (int x = 0; x < n; ++x) lengths.push_back(4 + static_cast<int>(rng() % 10));
    const PairLibrary library = randomLibrary(rng, lengths);
    const LibraryGroup start = randomGroup(rng, lengths);
    const GuideTree tree = randomTree(rng, n);
    const std::vector<float> weights = sequenceWeights(tree, n);
    const std::vector<std::string> sequences = lettersOf(rng, lengths);
    // From a threshold below most weights to one above all of them (sixteenths up to 1).
    const float threshold = std::vector<float>{0.1f, 0.4f, 1.5f}[trial % 3];
    const std::vector<std::string> was = groupRows(sequences, start);
    // The plain score less the threshold for each weighted pair, in both of its forms.
    const double plain = consistencyScore(was, library, weights) -
                         static_cast<double>(threshold) * alignedPairs(was, weights);
    EXPECT_NEAR(consistencyScore(was, library, weights, threshold), plain, 1e-9 * (1 + std::fabs(plain)));
    EXPECT_NEAR(consistencyScore(start, library, weights, threshold), plain, 1e-9 * (1 + std::fabs(plain)));
    LibraryRefineOptions options;
    options.cells = 1e6;
    options.rounds = 3;
    options.seed = static_cast<std::uint32_t>(trial);
    options.bipartitions = trial % 2 ? 3 : 0;
    options.threshold = threshold;
    LibraryGroup g = start;
    const LibrarySettings gaps;
    const LibraryRefineStats stats = refineLibraryGroup(g, tree, weights, library, gaps, options);
    const std::vector<std::string> rows = groupRows(sequences, g);
    expectSound(rows, sequences);
    // The refinement's own count of its gain is the rise of the score it pays the threshold in.
    const double after = consistencyScore(rows, library, weights, threshold);
    EXPECT_GE(after, plain - 1e-9 * (1 + std::fabs(plain))) << trial;
    EXPECT_NEAR(after - plain, stats.gain, 1e-4 * (1 + std::fabs(plain))) << trial;
    // Above every weight each aligned pair costs more than it brings: pairs are only taken
    // apart, never packed.
    if (threshold > 1.0f) {
      EXPECT_LE(alignedPairs(rows, weights), alignedPairs(was, weights) + 1e-9) << trial;
      EXPECT_GT(stats.accepted, 0) << trial;
    }
  }
}

TEST(LibraryRefinement, RowsAreTheSameForAnyThreadCount) {
  std::mt19937 rng(4);
  // Wide enough that the splits' tables are scored on the pool.
  const std::vector<int> lengths = {90, 84, 96, 70, 88};
  const PairLibrary library = randomLibrary(rng, lengths);
  const LibraryGroup start = randomGroup(rng, lengths);
  const GuideTree tree = randomTree(rng, 5);
  const std::vector<float> weights = sequenceWeights(tree, 5);
  const std::vector<std::string> sequences = lettersOf(rng, lengths);
  LibraryRefineOptions options;
  options.cells = 1e7;
  options.rounds = 2;
  options.bipartitions = 2;
  options.seed = 9;
  LibraryGroup one = start;
  const LibraryRefineStats a = refineLibraryGroup(one, tree, weights, library, {}, options);
  options.threads = 4;
  LibraryGroup four = start;
  const LibraryRefineStats b = refineLibraryGroup(four, tree, weights, library, {}, options);
  EXPECT_GT(a.accepted, 0);
  EXPECT_EQ(a.accepted, b.accepted);
  EXPECT_EQ(a.cells, b.cells);
  EXPECT_EQ(groupRows(sequences, one), groupRows(sequences, four));
}

TEST(LibraryRefinement, WholePathRefinesOnlyWhenAsked) {
  // A family the library aligns: refined, it still spells its sequences, the thread count
  // changes nothing, and without work it is the joins' alignment.
  std::mt19937 rng(8);
  std::vector<std::string> sequences;
  const std::string root = "MKVLAAGIVWEERTPLKHHDSAQWNNIPGLCVRAETYF";
  for (int x = 0; x < 9; ++x) {
    std::string q;
    for (const char c : root) {
      const unsigned r = rng() % 10;
      if (r == 0) continue;
      q.push_back(r == 1 ? "ACDEFGHIKLMNPQRSTVWY"[rng() % 20] : c);
      if (r == 2) q.push_back("ACDEFGHIKLMNPQRSTVWY"[rng() % 20]);
    }
    sequences.push_back(q);
  }
  LibrarySettings settings;
  settings.maxSequences = 100;
  settings.maxCells = 1e9;
  const ScoreModel model(sequences, SubstitutionMatrix::blosum62(),
                         GapCosts{10.0f, 1.0f, 10.0f, 1.0f});
  const std::vector<std::string> joins = libraryAlignment(sequences, model, settings, 1);
  ASSERT_FALSE(joins.empty());
  settings.refineWork = 4;
  settings.refineRounds = 3;
  settings.refineLeavesFirst = true;
  LibraryRefineStats stats;
  const std::vector<std::string> refined = libraryAlignment(sequences, model, settings, 1, &stats);
  expectSound(refined, sequences);
  EXPECT_GT(stats.visited, 0);
  EXPECT_EQ(refined, libraryAlignment(sequences, model, settings, 3));
  if (stats.accepted == 0) {
    EXPECT_EQ(refined, joins);
  }
}

}  // namespace
}  // namespace zorvi::profile
