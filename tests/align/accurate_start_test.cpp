// The accurate start: k-mer distances, guide trees, sequence weights, the anchored progressive
// alignment, and the accurate Population constructor on the run state.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "align/population.h"
#include "align/profile/anchored_alignment.h"
#include "align/profile/guide_tree.h"
#include "align/profile/kmer_distance.h"
#include "align/profile/profile.h"
#include "align/profile/profile_dp.h"
#include "align/profile/progressive.h"
#include "align/rank_variant.h"
#include "align/profile/sequence_weights.h"
#include "run/run_state.h"
#include "support/alignment_check.h"

namespace zorvi::profile {
namespace {

using zorvi::testing::alignmentIsSound;
using zorvi::testing::withoutGaps;

TEST(KmerDistance, SharedKmersDecide) {
  const ScoreModel model({"ACDEFGHIKL"}, SubstitutionMatrix::blosum62(), GapCosts{});
  const auto d = [&](const std::string& a, const std::string& b) {
    return kmerDistance(kmerSet(a, model, 3), kmerSet(b, model, 3));
  };
  EXPECT_EQ(d("ACDEFG", "ACDEFG"), 0.0f);
  EXPECT_EQ(d("ACDEFG", "GFEDCA"), 1.0f);
  EXPECT_EQ(d("ACDEF", "ACDEFGHIKL"), 0.0f);         // the shorter one's k-mers all shared
  EXPECT_FLOAT_EQ(d("ACDEFGHI", "ACDEFKKK"), 0.5f);  // ACD CDE DEF of six
  EXPECT_EQ(d("AC", "ACDEF"), 1.0f);                 // too short for a k-mer
  EXPECT_EQ(d("AC", "DE"), 0.0f);
}

// The table form of the distances against the pairwise merge, exactly, on random sets with
// repeated k-mers, short and empty sequences; on one thread and, past the threaded size, on
// several.
TEST(KmerDistance, MatrixMatchesThePairwiseDistances) {
  const ScoreModel model({"ACGT"}, SubstitutionMatrix::dna(), GapCosts{});
  std::mt19937 rng(11);
  for (const int count : {40, 150}) {
    std::vector<KmerSet> sets;
    for (int i = 0; i < count; ++i) {
      std::string q;
      const int length = static_cast<int>(rng() % 30);
      for (int c = 0; c < length; ++c) q.push_back("ACGT"[rng() % (i % 3 == 0 ? 2 : 4)]);
      sets.push_back(kmerSet(q, model, 3));
    }
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(std::to_string(count) + " sets, " + std::to_string(threads) + " threads");
      const std::vector<float> d = kmerDistanceMatrix(sets, threads);
      for (std::size_t x = 0; x < sets.size(); ++x) {
        for (std::size_t y = 0; y < sets.size(); ++y) {
          ASSERT_EQ(d[x * sets.size() + y], x == y ? 0.0f : kmerDistance(sets[x], sets[y]))
              << x << "," << y;
        }
      }
    }
  }
}

// Every leaf once, children before parents, 2n-1 nodes, heights never below a child's.
void expectWellFormed(const GuideTree& tree, int n) {
  ASSERT_EQ(tree.nodes.size(), static_cast<std::size_t>(2 * n - 1));
  std::vector<int> seen(tree.nodes.size(), 0);
  for (std::size_t t = 0; t < tree.nodes.size(); ++t) {
    const TreeNode& node = tree.nodes[t];
    if (t < static_cast<std::size_t>(n)) {
      EXPECT_EQ(node.left, -1);
      continue;
    }
    ASSERT_GE(node.left, 0);
    ASSERT_LT(static_cast<std::size_t>(node.left), t);
    ASSERT_LT(static_cast<std::size_t>(node.right), t);
    ++seen[node.left];
    ++seen[node.right];
    EXPECT_GE(node.height, tree.nodes[node.left].height);
    EXPECT_GE(node.height, tree.nodes[node.right].height);
  }
  for (std::size_t t = 0; t + 1 < tree.nodes.size(); ++t) EXPECT_EQ(seen[t], 1) << "node " << t;
}

TEST(GuideTree, AverageLinkageJoinsTheNearestFirst) {
  // 0 and 2 are nearest, then 1 and 3; the two pairs meet at the root.
  const std::vector<float> d = {0, 8, 2, 9,  //
                                8, 0, 7, 4,  //
                                2, 7, 0, 9,  //
                                9, 4, 9, 0};
  const GuideTree tree = upgmaTree(d, 4);
  expectWellFormed(tree, 4);
  EXPECT_EQ(tree.nodes[4].left, 0);
  EXPECT_EQ(tree.nodes[4].right, 2);
  EXPECT_FLOAT_EQ(tree.nodes[4].height, 1.0f);
  EXPECT_EQ(tree.nodes[5].left, 1);
  EXPECT_EQ(tree.nodes[5].right, 3);
  // Average of 8, 9, 7, 9.
  EXPECT_FLOAT_EQ(tree.nodes[6].height, 33.0f / 8);
}

// Average linkage as plainly as it reads: join the two clusters whose members are nearest on
// average over all their pairs of the original distances, until one cluster is left; a join
// stands at half that average. Returns the joins by member set (bit i for leaf i), or nothing
// when two pairs of clusters tie for the nearest at some step.
std::vector<std::pair<std::uint64_t, float>> plainAverageLinkage(const std::vector<float>& d, int n,
                                                                 bool& tied) {
  std::vector<std::vector<int>> clusters;
  for (int i = 0; i < n; ++i) clusters.push_back({i});
  std::vector<std::pair<std::uint64_t, float>> joins;
  tied = false;
  while (clusters.size() > 1) {
    // Sums of integers and one division that leaves no remainder (see the test): exact.
    const auto average = [&](const std::vector<int>& a, const std::vector<int>& b) {
      std::int64_t sum = 0;
      for (const int x : a) {
        for (const int y : b) {
          sum += static_cast<std::int64_t>(d[static_cast<std::size_t>(x) * n + y]);
        }
      }
      const std::int64_t pairs = static_cast<std::int64_t>(a.size() * b.size());
      EXPECT_EQ(sum % pairs, 0);
      return sum / pairs;
    };
    std::size_t bestA = 0;
    std::size_t bestB = 1;
    std::int64_t best = average(clusters[0], clusters[1]);
    int ways = 0;
    for (std::size_t a = 0; a < clusters.size(); ++a) {
      for (std::size_t b = a + 1; b < clusters.size(); ++b) {
        const std::int64_t v = average(clusters[a], clusters[b]);
        if (v < best) {
          best = v;
          bestA = a;
          bestB = b;
          ways = 1;
        } else if (v == best) {
          ++ways;
        }
      }
    }
    if (ways > 1) tied = true;
    std::vector<int> joined = clusters[bestA];
    joined.insert(joined.end(), clusters[bestB].begin(), clusters[bestB].end());
    std::uint64_t members = 0;
    for (const int x : joined) members |= std::uint64_t{1} << x;
    joins.emplace_back(members, static_cast<float>(best) / 2);
    clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(bestB));
    clusters[bestA] = std::move(joined);
  }
  std::sort(joins.begin(), joins.end());
  return joins;
}

// The fast form's running averages weigh each side of a join by its size. Distances are
// multiples of 2520, which every product of two cluster sizes of up to six leaves divides, so
// every average of the plain form is an integer below 2^24 and the fast form meets the same
// values exactly: the trees compare exactly, shape and heights, on random matrices where the
// clusters joined are often of unequal size.
TEST(GuideTree, AverageLinkageMatchesThePlainJoinsExactly) {
  std::mt19937 rng(11);
  int compared = 0;
  int unequalJoins = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 2 + trial % 5;
    std::vector<float> d(static_cast<std::size_t>(n * n), 0.0f);
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        const float v = static_cast<float>(2520 * (1 + rng() % 1000));
        d[static_cast<std::size_t>(i * n + j)] = v;
        d[static_cast<std::size_t>(j * n + i)] = v;
      }
    }
    bool tied = false;
    const auto want = plainAverageLinkage(d, n, tied);
    if (tied) continue;
    const GuideTree tree = upgmaTree(d, n);
    expectWellFormed(tree, n);
    std::vector<std::uint64_t> members(tree.nodes.size(), 0);
    std::vector<std::pair<std::uint64_t, float>> got;
    for (std::size_t t = 0; t < tree.nodes.size(); ++t) {
      const TreeNode& node = tree.nodes[t];
      if (node.left < 0) {
        members[t] = std::uint64_t{1} << t;
        continue;
      }
      members[t] = members[node.left] | members[node.right];
      got.emplace_back(members[t], node.height);
      unequalJoins += std::popcount(members[node.left]) != std::popcount(members[node.right]);
    }
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, want) << "trial " << trial << ", " << n << " leaves";
    ++compared;
  }
  EXPECT_GT(compared, 300);
  EXPECT_GT(unequalJoins, 300);
}

TEST(GuideTree, BisectionCoversEveryLeafAndKeepsFamiliesTogether) {
  const ScoreModel model({"ACDEFGHIKLMNPQRSTVWY"}, SubstitutionMatrix::blosum62(), GapCosts{});
  std::mt19937 rng(7);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  std::vector<std::string> roots(2);
  for (std::string& r : roots) {
    for (int c = 0; c < 60; ++c) r.push_back(letters[rng() % 20]);
  }
  std::vector<KmerSet> kmers;
  for (int i = 0; i < 40; ++i) {
    std::string q = roots[i % 2];
    q[rng() % q.size()] = letters[rng() % 20];
    kmers.push_back(kmerSet(q, model, 3));
  }
  for (const int leafSet : {2, 5, 40}) {
    const GuideTree tree = bisectingTree(kmers, leafSet);
    expectWellFormed(tree, 40);
    // The root splits the two families.
    const TreeNode& root = tree.nodes[tree.root()];
    std::set<int> parity;
    std::vector<int> stack = {root.left};
    while (!stack.empty()) {
      const int t = stack.back();
      stack.pop_back();
      if (tree.nodes[t].left < 0) {
        parity.insert(t % 2);
      } else {
        stack.push_back(tree.nodes[t].left);
        stack.push_back(tree.nodes[t].right);
      }
    }
    EXPECT_EQ(parity.size(), 1u) << "leaf set " << leafSet;
  }
}

// One outlier among near-copies makes every pivot split lopsided; the tree must stay shallow
// (the recursion would otherwise be as deep as the set is large).
TEST(GuideTree, BisectionStaysShallowWithAnOutlier) {
  const ScoreModel model({"ACDEFGHIKL"}, SubstitutionMatrix::blosum62(), GapCosts{});
  std::vector<KmerSet> kmers(2000, kmerSet("ACDEFGHIKLACDEFGHIKL", model, 3));
  kmers[0] = kmerSet("LKIHGFEDCALKIHGFEDCA", model, 3);
  const GuideTree tree = bisectingTree(kmers, 10);
  expectWellFormed(tree, 2000);
  std::vector<int> depth(tree.nodes.size(), 0);
  int deepest = 0;
  for (std::size_t t = tree.nodes.size(); t-- > 2000;) {
    for (const int child : {tree.nodes[t].left, tree.nodes[t].right}) {
      depth[child] = depth[t] + 1;
      deepest = std::max(deepest, depth[child]);
    }
  }
  EXPECT_LT(deepest, 60);
}

TEST(SequenceWeights, NearCopiesShareTheirWeight) {
  // Leaves 0 and 1 are near-copies, 2 stands apart.
  const std::vector<float> d = {0, 0.1f, 0.9f, 0.1f, 0, 0.9f, 0.9f, 0.9f, 0};
  const std::vector<float> w = sequenceWeights(upgmaTree(d, 3), 3);
  EXPECT_FLOAT_EQ(w[0], w[1]);
  EXPECT_GT(w[2], 1.5f * w[0]);
  EXPECT_NEAR(w[0] + w[1] + w[2], 3.0f, 1e-4);
  const std::vector<float> same = sequenceWeights(upgmaTree(std::vector<float>(9, 0.0f), 3), 3);
  EXPECT_EQ(same, std::vector<float>(3, 1.0f));
}

// The progressive alignment as plainly as it reads: every join lays out the rows of both
// clusters along the join path at once.
std::vector<std::string> plainProgressive(const std::vector<std::string>& sequences,
                                          const GuideTree& tree, const std::vector<float>& weights,
                                          const ScoreModel& model) {
  struct Cluster {
    std::vector<int> members;
    std::vector<std::string> rows;
    std::vector<Profile> profile;  // zero or one
  };
  std::vector<Cluster> clusters(tree.nodes.size());
  for (std::size_t t = 0; t < tree.nodes.size(); ++t) {
    const TreeNode& node = tree.nodes[t];
    Cluster& c = clusters[t];
    if (node.left < 0) {
      c.members = {static_cast<int>(t)};
      c.rows = {sequences[t]};
      c.profile.emplace_back(sequences[t], weights[t], model);
      continue;
    }
    Cluster& a = clusters[node.left];
    Cluster& b = clusters[node.right];
    std::vector<Step> path;
    if (a.profile[0].width() == 0) {
      path.assign(static_cast<std::size_t>(b.profile[0].width()), Step::kBOnly);
    } else if (b.profile[0].width() == 0) {
      path.assign(static_cast<std::size_t>(a.profile[0].width()), Step::kAOnly);
    } else {
      path = alignProfiles(a.profile[0], b.profile[0], model).path;
    }
    for (Cluster* from : {&a, &b}) {
      const Step skip = from == &a ? Step::kBOnly : Step::kAOnly;
      for (std::size_t r = 0; r < from->rows.size(); ++r) {
        std::string laid;
        std::size_t at = 0;
        for (const Step step : path) laid.push_back(step == skip ? '-' : from->rows[r][at++]);
        c.rows.push_back(laid);
        c.members.push_back(from->members[r]);
      }
    }
    c.profile.emplace_back(a.profile[0], b.profile[0], path);
  }
  std::vector<std::string> rows(sequences.size());
  const Cluster& root = clusters.back();
  for (std::size_t r = 0; r < root.rows.size(); ++r) rows[root.members[r]] = root.rows[r];
  return rows;
}

TEST(Progressive, LayoutFromJoinPathsMatchesThePlainJoins) {
  std::mt19937 rng(5);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 12);
    std::vector<std::string> sequences(static_cast<std::size_t>(n));
    for (std::string& q : sequences) {
      const int length = static_cast<int>(rng() % 20);  // empty sequences included
      for (int c = 0; c < length; ++c) q.push_back(letters[rng() % (trial % 2 ? 4 : 20)]);
    }
    const ScoreModel model(sequences, SubstitutionMatrix::blosum62(), GapCosts{});
    std::vector<KmerSet> kmers;
    for (const std::string& q : sequences) kmers.push_back(kmerSet(q, model, 2));
    const GuideTree tree =
        trial % 3 ? upgmaTree(kmerDistanceMatrix(kmers), n) : bisectingTree(kmers, 3);
    const std::vector<float> weights = sequenceWeights(tree, n);
    ASSERT_EQ(alignProgressive(sequences, tree, weights, model),
              plainProgressive(sequences, tree, weights, model))
        << "trial " << trial;
  }
}

// Enough sequences that the distance rows and the joins run on the pool: every thread count
// gives the single-threaded distances and the plain joins' rows, on random families of related
// and unrelated members.
TEST(Progressive, ThreadedJoinsAndDistancesMatchTheSingleThreadedOnes) {
  std::mt19937 rng(17);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  for (int trial = 0; trial < 3; ++trial) {
    const int n = 70 + static_cast<int>(rng() % 60);
    std::string ancestor;
    for (int c = 0; c < 70; ++c) ancestor.push_back(letters[rng() % 20]);
    std::vector<std::string> sequences(static_cast<std::size_t>(n));
    for (std::string& q : sequences) {
      for (const char a : ancestor) {
        const unsigned roll = rng() % 10;
        if (roll == 0) continue;  // a deletion
        q.push_back(roll < 3 || trial == 2 ? letters[rng() % 20] : a);
        if (roll == 9) q.push_back(letters[rng() % 20]);  // an insertion
      }
    }
    const ScoreModel model(sequences, SubstitutionMatrix::blosum62(), GapCosts{});
    std::vector<KmerSet> kmers;
    for (const std::string& q : sequences) kmers.push_back(kmerSet(q, model, 3));
    const std::vector<float> single = kmerDistanceMatrix(kmers);
    const GuideTree tree = trial == 1 ? bisectingTree(kmers, 20) : upgmaTree(single, n);
    const std::vector<float> weights = sequenceWeights(tree, n);
    const std::vector<std::string> plain = plainProgressive(sequences, tree, weights, model);
    for (const int threads : {1, 2, 3}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(threads) + " threads");
      ASSERT_EQ(kmerDistanceMatrix(kmers, threads), single);
      if (trial == 1) {
        const GuideTree again = bisectingTree(kmers, 20, threads);
        ASSERT_EQ(again.nodes.size(), tree.nodes.size());
        for (std::size_t t = 0; t < tree.nodes.size(); ++t) {
          ASSERT_EQ(again.nodes[t].left, tree.nodes[t].left);
          ASSERT_EQ(again.nodes[t].right, tree.nodes[t].right);
          ASSERT_EQ(again.nodes[t].height, tree.nodes[t].height);
        }
      }
      ASSERT_EQ(alignProgressive(sequences, tree, weights, model, threads), plain);
      AccurateSettings settings = defaultSettings(Alphabet::kProtein);
      const std::vector<std::string> once = anchoredAlignment(sequences, "", settings);
      settings.threads = threads;
      ASSERT_EQ(anchoredAlignment(sequences, "", settings), once);
    }
  }
}

// The plain way of packing sparse columns, on the laid rows: the columns that fewer than
// share x rows hold are taken in stretches, each row's letters of a stretch moved to its
// start, and the stretch cut to its longest row.
std::vector<std::string> packPlainly(const std::vector<std::string>& rows, double share) {
  const std::size_t width = rows.empty() ? 0 : rows[0].size();
  std::vector<bool> kept(width);
  for (std::size_t c = 0; c < width; ++c) {
    std::size_t held = 0;
    for (const std::string& row : rows) held += row[c] != '-';
    kept[c] = static_cast<double>(held) >= share * static_cast<double>(rows.size());
  }
  std::vector<std::string> out(rows.size());
  for (std::size_t c = 0; c < width;) {
    std::size_t e = c + 1;
    if (!kept[c]) {
      while (e < width && !kept[e]) ++e;
    }
    std::vector<std::string> letters(rows.size());
    std::size_t most = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t x = c; x < e; ++x) {
        if (rows[r][x] != '-') letters[r].push_back(rows[r][x]);
      }
      most = std::max(most, letters[r].size());
    }
    for (std::size_t r = 0; r < rows.size(); ++r)
      out[r] += letters[r] + std::string(most - letters[r].size(), '-');
    c = e;
  }
  return out;
}

TEST(Progressive, PackedColumnsMatchThePlainPackingOfTheLaidRows) {
  std::mt19937 rng(41);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  for (int trial = 0; trial < 30; ++trial) {
    // Small random sets (empty and single sequences included), then families large enough for
    // the threaded joins, with insertions of up to 8 letters.
    const bool large = trial >= 24;
    const int n = large ? 80 + static_cast<int>(rng() % 40) : 1 + static_cast<int>(rng() % 12);
    std::string ancestor;
    for (int c = 0; c < 60; ++c) ancestor.push_back(letters[rng() % 20]);
    std::vector<std::string> sequences(static_cast<std::size_t>(n));
    for (std::string& q : sequences) {
      if (!large) {
        const int length = static_cast<int>(rng() % 20);
        for (int c = 0; c < length; ++c) q.push_back(letters[rng() % (trial % 2 ? 4 : 20)]);
        continue;
      }
      for (const char a : ancestor) {
        const unsigned roll = rng() % 12;
        if (roll == 0) continue;
        q.push_back(roll < 3 ? letters[rng() % 20] : a);
        for (unsigned extra = roll == 11 ? 1 + rng() % 8 : 0; extra > 0; --extra)
          q.push_back(letters[rng() % 20]);
      }
    }
    const ScoreModel model(sequences, SubstitutionMatrix::blosum62(), GapCosts{});
    std::vector<KmerSet> kmers;
    for (const std::string& q : sequences) kmers.push_back(kmerSet(q, model, 2));
    const GuideTree tree =
        trial % 3 ? upgmaTree(kmerDistanceMatrix(kmers), n) : bisectingTree(kmers, 5);
    const std::vector<float> weights = sequenceWeights(tree, n);
    const std::vector<std::string> wide = alignProgressive(sequences, tree, weights, model);
    for (const double share : {0.05, 0.3, 1.0}) {
      const std::vector<std::string> plain = packPlainly(wide, share);
      for (const int threads : {1, 3}) {
        SCOPED_TRACE("trial " + std::to_string(trial) + ", share " + std::to_string(share) + ", " +
                     std::to_string(threads) + " threads");
        ASSERT_EQ(alignProgressive(sequences, tree, weights, model, threads, nullptr, share),
                  plain);
      }
    }
  }
}

TEST(Progressive, SparseColumnsPackBetweenTheKeptOnes) {
  struct Case {
    std::string name;
    double share;
    std::vector<std::string> rows;
    std::vector<std::string> packed;
  };
  const Case cases[] = {
      {"insertions at one place side by side",
       0.5,
       {"AB--C", "A-DEC", "A----"},
       {"AB-C", "ADEC", "A---"}},
      {"a row's letters keep their order",
       0.5,
       {"AX-Y-C", "A-Z--C", "A---WC"},
       {"AXYC", "AZ-C", "AW-C"}},
      {"stretches at both ends",
       0.5,
       {"X-AB-", "-YAB-", "--AZ-", "--A-W"},
       {"XAB-", "YAB-", "-AZ-", "-A-W"}},
      {"every column kept", 0.0, {"A-C", "-BC"}, {"A-C", "-BC"}},
      {"nothing kept: one stretch", 1.0, {"A-C", "-BC"}, {"AC", "BC"}},
      {"no columns", 0.5, {"", ""}, {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(packPlainly(c.rows, c.share), c.packed);
    std::vector<std::vector<int>> maps(c.rows.size());
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      for (std::size_t col = 0; col < c.rows[r].size(); ++col) {
        if (c.rows[r][col] != '-') maps[r].push_back(static_cast<int>(col));
      }
    }
    const int width = packSparseColumns(maps, static_cast<int>(c.rows[0].size()), c.share);
    ASSERT_EQ(static_cast<std::size_t>(width), c.packed[0].size());
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      std::string row(static_cast<std::size_t>(width), '-');
      const std::string letters = withoutGaps(c.rows[r]);
      for (std::size_t k = 0; k < maps[r].size(); ++k)
        row[static_cast<std::size_t>(maps[r][k])] = letters[k];
      EXPECT_EQ(row, c.packed[r]) << "row " << r;
    }
  }
}

// A set large enough that the distances from the pivots are shared out as well: the same tree
// for every thread count.
TEST(GuideTree, ThreadedBisectionBuildsTheSameTree) {
  std::mt19937 rng(29);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  std::vector<std::string> sequences(2300);
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const int length = 5 + static_cast<int>(rng() % 30);
    for (int c = 0; c < length; ++c) sequences[i].push_back(letters[rng() % (i % 2 ? 20 : 5)]);
  }
  const ScoreModel model(sequences, SubstitutionMatrix::blosum62(), GapCosts{});
  std::vector<KmerSet> kmers;
  for (const std::string& q : sequences) kmers.push_back(kmerSet(q, model, 3));
  const GuideTree single = bisectingTree(kmers, 300);
  for (const int threads : {2, 3}) {
    const GuideTree again = bisectingTree(kmers, 300, threads);
    ASSERT_EQ(again.nodes.size(), single.nodes.size());
    for (std::size_t t = 0; t < single.nodes.size(); ++t) {
      ASSERT_EQ(again.nodes[t].left, single.nodes[t].left) << threads << " threads, node " << t;
      ASSERT_EQ(again.nodes[t].right, single.nodes[t].right);
      ASSERT_EQ(again.nodes[t].height, single.nodes[t].height);
    }
  }
}

// Rows of one length that spell the input, no all-gap column.
void expectSound(const std::vector<std::string>& rows, const std::vector<std::string>& input) {
  ASSERT_EQ(rows.size(), input.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].size(), rows[0].size()) << "row " << i;
    EXPECT_EQ(withoutGaps(rows[i]), withoutGaps(input[i])) << "row " << i;
  }
  for (std::size_t c = 0; !rows.empty() && c < rows[0].size(); ++c) {
    bool allGaps = true;
    for (const std::string& row : rows) allGaps = allGaps && row[c] == '-';
    EXPECT_FALSE(allGaps) << "column " << c;
  }
}

TEST(AnchoredAlignment, RowsSpellTheInputAndBackboneLettersHaveColumns) {
  struct Case {
    std::string name;
    std::vector<std::string> sequences;
    std::string backbone;
  };
  const Case cases[] = {
      {"identical", {"MKVLAT", "MKVLAT", "MKVLAT"}, "MKVLAT"},
      {"empty backbone", {"ACACAC", "GTGTG", "ACGACG"}, ""},
      {"segments", {"GATTACA", "GTAC", "CATTAC"}, "TAC"},
      {"empty sequence", {"MKVLAT", "", "MKLT"}, ""},
      {"one sequence", {"MKVLAT"}, ""},
      {"not a subsequence", {"ACGT", "AGT"}, "TTT"},
      {"gaps in the input", {"A-C-GT", "A--CG-", "-A"}, "A"},
      {"protein family",
       {"MVLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHFDLSHGSAQVKGHGKKVADALTNAVAHV",
        "MVHLTPEEKSAVTALWGKVNVDEVGGEALGRLLVVYPWTQRFFESFGDLSTPDAVMGNPKVKAHGKKVLGAFSDGLAHL",
        "MGLSDGEWQLVLNVWGKVEADIPGHGQEVLIRLFKGHPETLEKFDKFKHLKSEDEMKASEDLKKHGATVLTALGGILKK"},
       "MWGKVG"},
  };
  for (const Anchors anchors : {Anchors::kAll, Anchors::kForced, Anchors::kNone}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + " anchors " + std::to_string(static_cast<int>(anchors)));
      AccurateSettings settings = defaultSettings(detectAlphabet(c.sequences));
      settings.anchors = anchors;
      const std::vector<std::string> rows = anchoredAlignment(c.sequences, c.backbone, settings);
      expectSound(rows, c.sequences);
      if (anchors != Anchors::kAll || c.name == "not a subsequence" ||
          c.name == "gaps in the input")
        continue;
      // Every backbone letter stands in a column that holds it in every row, in order.
      std::size_t k = 0;
      for (std::size_t col = 0; col < rows[0].size() && k < c.backbone.size(); ++col) {
        bool full = true;
        for (const std::string& row : rows) full = full && row[col] == c.backbone[k];
        if (full) ++k;
      }
      EXPECT_EQ(k, c.backbone.size());
    }
  }
}

// Three bases that differ mostly by transitions (A/G, C/T) and one single-base deletion, as they
// were made: scored +5/-4 with the smaller pair bonus, two rows slide two columns to line up
// equal letters (and the deletion moves); with transitions scored between matches and
// transversions the rows come out as they were made.
TEST(AnchoredAlignment, TransitionsKeepRelatedBasesTogether) {
  const std::vector<std::string> sequences = {"AGCGAAAAGTGTCTCC", "GATGAAGAGTATGCACT",
                                              "AGCAGAAAATGCACGCC"};
  const std::vector<std::string> made = {"AGCGAAAAGTGT-CTCC", "GATGAAGAGTATGCACT",
                                         "AGCAGAAAATGCACGCC"};
  const AccurateSettings settings = defaultSettings(Alphabet::kDna);
  EXPECT_EQ(anchoredAlignment(sequences, "", settings), made);
  AccurateSettings plain = settings;
  plain.bases = NucleotideScores{5, -4, -4};
  plain.scoreOffset = 3.0f;
  const std::vector<std::string> slid = {"--AGC-GAAAAGTGTCTCC", "GATGAAGAGTATGCA--CT",
                                         "--AGCAGAAAATGCACGCC"};
  EXPECT_EQ(anchoredAlignment(sequences, "", plain), slid);
}

// A protein matrix given as a table of byte scores scores as the built-in one: BLOSUM62 given
// so lays the same rows; DNA keeps its base scores whatever the table says.
TEST(AnchoredAlignment, ProteinScoresTableMatchesTheBuiltInMatrix) {
  const SubstitutionMatrix blosum = SubstitutionMatrix::blosum62();
  std::vector<float> table(256 * 256);
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b)
      table[static_cast<std::size_t>(a) * 256 + b] =
          static_cast<float>(blosum(static_cast<char>(a), static_cast<char>(b)));
  }
  const std::vector<std::vector<std::string>> families = {
      {"MVLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHFDLSHGSAQVKGHGKKVADALTNAVAHV",
       "MVHLTPEEKSAVTALWGKVNVDEVGGEALGRLLVVYPWTQRFFESFGDLSTPDAVMGNPKVKAHGKKVLGAFSDGLAHL",
       "MGLSDGEWQLVLNVWGKVEADIPGHGQEVLIRLFKGHPETLEKFDKFKHLKSEDEMKASEDLKKHGATVLTALGGILKK"},
      {"MKWVTFISLLHHHHHEEKK", "MKHHHHHEEKK", "MKWXTFBZLLHHEEKK"},
  };
  for (const std::vector<std::string>& f : families) {
    AccurateSettings settings = defaultSettings(Alphabet::kProtein);
    const std::vector<std::string> builtIn = anchoredAlignment(f, "", settings);
    settings.proteinScores = table;
    EXPECT_EQ(anchoredAlignment(f, "", settings), builtIn);
  }
  const std::vector<std::string> bases = {"AGCGAAAAGTGTCTCC", "GATGAAGAGTATGCACT",
                                          "AGCAGAAAATGCACGCC"};
  AccurateSettings dna = defaultSettings(Alphabet::kDna);
  const std::vector<std::string> builtIn = anchoredAlignment(bases, "", dna);
  dna.proteinScores.assign(256 * 256, 0.0f);
  EXPECT_EQ(anchoredAlignment(bases, "", dna), builtIn);
}

// Base scores given as a table of byte scores take the place of the built-in ones: the
// built-in scores given so lay the same rows, and plain +5/-4 scores given so lay the rows
// those scores lay (the transitions fixture above, where the two differ). Protein keeps its
// matrix whatever the table says.
TEST(AnchoredAlignment, BaseScoresTableTakesThePlaceOfTheBuiltInScores) {
  const auto tableOf = [](const SubstitutionMatrix& m) {
    std::vector<float> table(256 * 256);
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b)
        table[static_cast<std::size_t>(a) * 256 + b] =
            static_cast<float>(m(static_cast<char>(a), static_cast<char>(b)));
    }
    return table;
  };
  const std::vector<std::string> bases = {"AGCGAAAAGTGTCTCC", "GATGAAGAGTATGCACT",
                                          "AGCAGAAAATGCACGCC"};
  const AccurateSettings dna = defaultSettings(Alphabet::kDna);
  const std::vector<std::string> builtIn = anchoredAlignment(bases, "", dna);
  AccurateSettings same = dna;
  same.baseScores = tableOf(SubstitutionMatrix::nucleotides(dna.bases.match, dna.bases.transition,
                                                            dna.bases.transversion));
  EXPECT_EQ(anchoredAlignment(bases, "", same), builtIn);
  AccurateSettings plain = dna;
  plain.bases = NucleotideScores{5, -4, -4};
  AccurateSettings plainTable = dna;
  plainTable.baseScores = tableOf(SubstitutionMatrix::nucleotides(5, -4, -4));
  const std::vector<std::string> plainRows = anchoredAlignment(bases, "", plain);
  EXPECT_NE(plainRows, builtIn);
  EXPECT_EQ(anchoredAlignment(bases, "", plainTable), plainRows);

  const std::vector<std::string> protein = {"MKWVTFISLLHHHHHEEKK", "MKHHHHHEEKK",
                                            "MKWXTFBZLLHHEEKK"};
  AccurateSettings settings = defaultSettings(Alphabet::kProtein);
  const std::vector<std::string> blosum = anchoredAlignment(protein, "", settings);
  settings.baseScores.assign(256 * 256, 0.0f);
  EXPECT_EQ(anchoredAlignment(protein, "", settings), blosum);
}

// A nucleotide family on the sparse library's path: its joins take the sparse library's own gap
// costs (free by default), not the full library's, whose column scores lie far higher: the rows
// are the same whatever the full library's costs, and other than with the full library's costs
// on the sparse joins.
TEST(AnchoredAlignment, SparseLibraryJoinsTakeTheirOwnGapCosts) {
  std::mt19937 rng(91);
  const std::string bases = "ACGT";
  std::string root;
  for (int i = 0; i < 60; ++i) root += bases[rng() % 4];
  std::vector<std::string> family;
  for (int s = 0; s < 24; ++s) {
    std::string q;
    for (const char c : root) {
      const unsigned r = rng() % 8;
      if (r == 0) continue;                // a deletion
      q += r == 1 ? bases[rng() % 4] : c;  // a substitution
      if (r == 2) q += bases[rng() % 4];   // an insertion
    }
    family.push_back(q);
  }
  AccurateSettings settings = defaultSettings(Alphabet::kDna);
  settings.library.maxSequences = 10;
  settings.library.sparseTo = 100;
  settings.library.sparseCells = 1e9;
  settings.library.partners = 8;
  settings.library.hubs = 1;
  settings.library.perJoin = 2;
  settings.library.probes = 0;
  ASSERT_GT(settings.library.open, 0.0f);
  const std::vector<std::string> sparse = anchoredAlignment(family, "", settings);
  expectSound(sparse, family);
  AccurateSettings freeFull = settings;
  freeFull.library.open = 0.0f;
  freeFull.library.extend = 0.0f;
  EXPECT_EQ(anchoredAlignment(family, "", freeFull), sparse);
  AccurateSettings dear = settings;
  dear.library.sparseOpen = settings.library.open;
  dear.library.sparseExtend = settings.library.extend;
  const std::vector<std::string> gapped = anchoredAlignment(family, "", dear);
  expectSound(gapped, family);
  EXPECT_NE(gapped, sparse);
}

// Segments with no related letters align as the profiles say, not left-justified: the shared
// block of the short row goes under the equal block of the long one.
TEST(AnchoredAlignment, LargeFamiliesTakeCheaperGapsOrALargerBonus) {
  const AccurateSettings protein = defaultSettings(Alphabet::kProtein);
  const AccurateSettings dna = defaultSettings(Alphabet::kDna);
  AccurateSettings unbounded = protein;  // no upper end: every large family the first tier
  unbounded.largeTo = -1;
  enum Tier { kNone, kLarge, kLarger, kBonusOnly };
  struct Case {
    const AccurateSettings* settings;
    Alphabet alphabet;
    std::size_t n;
    Tier tier;
  };
  const Case cases[] = {
      {&protein, Alphabet::kProtein, 3, kNone},
      {&protein, Alphabet::kProtein, 100, kNone},  // within the library's reach
      {&protein, Alphabet::kProtein, 101, kLarge},
      {&protein, Alphabet::kProtein, 1000, kLarge},
      {&protein, Alphabet::kProtein, 1001, kLarger},
      {&protein, Alphabet::kProtein, 100000, kLarger},
      {&unbounded, Alphabet::kProtein, 100000, kLarge},
      {&dna, Alphabet::kDna, 500, kNone},
      {&dna, Alphabet::kDna, 1000, kNone},
      // Large nucleotide families keep their gap costs and take only the larger bonus.
      {&dna, Alphabet::kDna, 1001, kBonusOnly},
      {&dna, Alphabet::kDna, 100000, kBonusOnly},
  };
  for (const Case& c : cases) {
    const GapCosts base = c.settings->gaps;
    const GapCosts got = familyGaps(*c.settings, c.alphabet, c.n);
    const float open = c.tier == kLarge    ? c.settings->largeOpen
                       : c.tier == kLarger ? c.settings->largerOpen
                                           : 1.0f;
    const float extend = c.tier == kLarge    ? c.settings->largeExtend
                         : c.tier == kLarger ? c.settings->largerExtend
                                             : 1.0f;
    EXPECT_FLOAT_EQ(got.open, base.open * open) << c.n;
    EXPECT_FLOAT_EQ(got.termOpen, base.termOpen * open) << c.n;
    EXPECT_FLOAT_EQ(got.extend, base.extend * extend) << c.n;
    EXPECT_FLOAT_EQ(got.termExtend, base.termExtend * extend) << c.n;
    EXPECT_FLOAT_EQ(got.openByRows, base.openByRows) << c.n;
    // The largest protein families also take a larger bonus on every residue pair.
    const float bonus =
        c.tier == kLarger || c.tier == kBonusOnly ? c.settings->largerOffset : 0.0f;
    EXPECT_FLOAT_EQ(familyOffset(*c.settings, c.alphabet, c.n),
                    c.settings->scoreOffset + bonus)
        << c.n;
  }
  EXPECT_GT(protein.largerOffset, 0.0f);
  EXPECT_GT(dna.largerOffset, 0.0f);
  EXPECT_LT(protein.largeOpen, 1.0f);
  EXPECT_LT(protein.largeExtend, 1.0f);
  EXPECT_LT(protein.largerOpen, protein.largeOpen);
  EXPECT_LT(protein.largerExtend, protein.largeExtend);
}

// A fragment of the last ten bases of a small DNA family: with end gaps as dear as inner ones
// its first bases go to the start of the rows (the cheaper of two dear gaps); with the cheaper
// end gaps of the guide-tree path it lies whole at the end, as it was made.
TEST(AnchoredAlignment, FragmentsLieAtTheEndsOnTheGuideTreePath) {
  const std::vector<std::string> sequences = {"AGGCTAGTGTCACTGCTCACAGCA",
                                              "TGGCTCGTGTCACAGCGCCCAGTA",
                                              "TGGCTAGTGTCACTGCGCACAGGA", "GGGCACAGTA"};
  AccurateSettings settings = defaultSettings(Alphabet::kDna);
  ASSERT_LT(settings.treeTerm, 1.0f);
  std::vector<std::string> made(sequences.begin(), sequences.end() - 1);
  made.push_back("--------------GGGCACAGTA");
  EXPECT_EQ(anchoredAlignment(sequences, "", settings), made);
  settings.treeTerm = 1.0f;
  const std::vector<std::string> rows = anchoredAlignment(sequences, "", settings);
  expectSound(rows, sequences);
  EXPECT_NE(rows, made);
  // Protein keeps its end gaps whole.
  EXPECT_EQ(defaultSettings(Alphabet::kProtein).treeTerm, 1.0f);
}

// The end-gap share of the guide-tree path leaves families the pair library aligns as they
// were: the same family, forced onto the guide-tree path, moves with it.
TEST(AnchoredAlignment, LibraryFamiliesKeepTheirEndGaps) {
  const std::vector<std::string> sequences = {"ACGGCTGCACTTTTGAAGTGTTCC",
                                              "AAAGCGGCACTCGAGAAAACTTCG",
                                              "CAAGAAACACTAGAATTGTGTTCC", "CAGAATAGTTCT"};
  AccurateSettings dear = defaultSettings(Alphabet::kDna);
  dear.treeTerm = 1.0f;
  AccurateSettings cheap = dear;
  cheap.treeTerm = 0.2f;
  ASSERT_TRUE(usesLibrary(dear.library, sequences));
  const std::vector<std::string> library = anchoredAlignment(sequences, "", dear);
  expectSound(library, sequences);
  EXPECT_EQ(anchoredAlignment(sequences, "", cheap), library);
  dear.library.maxSequences = 0;
  cheap.library.maxSequences = 0;
  const std::vector<std::string> tree = anchoredAlignment(sequences, "", dear);
  EXPECT_NE(tree, library);
  EXPECT_NE(anchoredAlignment(sequences, "", cheap), tree);
}

TEST(AnchoredAlignment, LengthVariationIsTheSpreadOverTheMean) {
  struct Case {
    std::vector<std::string> sequences;
    double variation;
  };
  const Case cases[] = {
      {{}, 0.0},
      {{"", ""}, 0.0},
      {{"MKV", "AAA", "WWW"}, 0.0},
      {{"AA", "AAAA"}, 1.0 / 3.0},                   // mean 3, deviation 1
      {{"A", "A", "A", "AAAAAAAAA"}, 3.4641 / 3.0},  // mean 3, deviation sqrt(12)
      {{"", "AAAA"}, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(lengthVariation(c.sequences), c.variation, 1e-4) << c.sequences.size();
  }
}

// Families whose lengths vary widely (fragments, long end extensions) take cheaper end gaps;
// inner gaps, DNA and families of even lengths keep their costs, and the large-family scaling
// applies on top.
TEST(AnchoredAlignment, RaggedProteinFamiliesTakeCheaperEndGaps) {
  AccurateSettings protein = defaultSettings(Alphabet::kProtein);
  const AccurateSettings dna = defaultSettings(Alphabet::kDna);
  ASSERT_GT(protein.raggedFrom, 0.0f);
  ASSERT_LT(protein.raggedTerm, 1.0f);
  struct Case {
    const AccurateSettings* settings;
    Alphabet alphabet;
    std::size_t n;
    double variation;
    float term;   // expected end-gap factor
    float large;  // expected opening factor of the large-family rule
  };
  const float r = protein.raggedTerm;
  const float from = protein.raggedFrom;
  const Case cases[] = {
      {&protein, Alphabet::kProtein, 50, 0.0, 1.0f, 1.0f},
      {&protein, Alphabet::kProtein, 50, from * 0.99, 1.0f, 1.0f},
      {&protein, Alphabet::kProtein, 50, from, r, 1.0f},
      {&protein, Alphabet::kProtein, 50, 0.4, r, 1.0f},
      {&protein, Alphabet::kProtein, 200, 0.4, r, protein.largeOpen},
      {&protein, Alphabet::kProtein, 200, 0.05, 1.0f, protein.largeOpen},
      {&dna, Alphabet::kDna, 50, 0.4, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const GapCosts base = c.settings->gaps;
    const GapCosts got = familyGaps(*c.settings, c.alphabet, c.n, c.variation);
    EXPECT_FLOAT_EQ(got.open, base.open * c.large) << c.n << " " << c.variation;
    EXPECT_FLOAT_EQ(got.termOpen, base.termOpen * c.large * c.term) << c.n << " " << c.variation;
    const float extend = c.large < 1.0f ? c.settings->largeExtend : 1.0f;
    EXPECT_FLOAT_EQ(got.extend, base.extend * extend) << c.n << " " << c.variation;
    EXPECT_FLOAT_EQ(got.termExtend, base.termExtend * extend * c.term)
        << c.n << " " << c.variation;
  }
  AccurateSettings off = protein;
  off.raggedFrom = 0.0f;
  EXPECT_FLOAT_EQ(familyGaps(off, Alphabet::kProtein, 50, 5.0).termOpen, off.gaps.termOpen);
}

TEST(AnchoredAlignment, EndOverhangIsTheFamilyLeftBeyondEachRowsEnds) {
  struct Case {
    std::vector<std::string> rows;
    double overhang;
  };
  const std::string full(40, 'A');
  const Case cases[] = {
      {{}, 0.0},
      {{"---", "---"}, 0.0},
      {{"AAAAAAAAAA", "AAAAAAAAAA"}, 0.0},
      // A fragment of the last half: 10 of the 25 residues lie before it.
      {{"AAAAAAAAAA", "AAAAAAAAAA", "-----AAAAA"}, 0.4 / 3},
      // A short member whose ends lie against the others' ends leaves nothing beyond them.
      {{"AAAAAAAAAA", "AAAAAAAAAA", "AA------AA"}, 0.0},
      // Rows of 40 and 20 letters cut 2 and 1 letters at each end: the stray first letter of
      // the short row does not make it full length (46 of 100 residues beyond its 2nd and 19th
      // letters, less its own 2 of 20), and the full rows leave 11 beyond their 3rd and 38th,
      // less their own 4 of 40.
      {{full, full, "A" + std::string(20, '-') + std::string(19, 'A')},
       (0.46 - 0.1 + 2 * (0.11 - 0.1)) / 3},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(endOverhang(c.rows), c.overhang, 1e-9) << c.rows.size();
  }
}

// Two small divergent protein families whose lengths vary alike (a spread of at least 0.2 of
// the mean), made from the same six members: one with three fragments of them added, one with
// a long insertion after the 24th letter of four of the six. Aligned at the usual end costs,
// the fragments stop well short of the family's ends (and one loses its first two letters to
// the start of the rows), while the two short members of the other keep their ends against
// the others' ends. So the fragments' family takes the cheaper end gaps, which keep each
// fragment whole, and the other keeps the usual ones, which put the short members' gap where
// the insertion is (the cheaper ones move it two letters).
TEST(AnchoredAlignment, CheaperEndGapsGoToFragmentsNotToInnerInsertions) {
  const std::vector<std::string> fragments = {
      "LRKFIGFDVQLAQFFAKFQKNNFKNISYWWNLVIQYKRRYFRLLGLHG",
      "LGMSIGFHCGLHWIYAKFRCRLSKCQSCGLNNNENYKLCVFRRVGNKG",
      "IGIFIGFDVHFAQPVDAAKKRQFKNICLWPFQAEIYNRVYFRRVGLHG",
      "CGIAISFDQVFYCFYAAFTKRQFKNISTWFNQMENYKFGYFRRVGWHG",
      "LGIFEGFDVHAAQFYAHVLKRQFDNISVWAGIMEQYKRCCFRRQLLHG",
      "LHDEIIFSVWLSMFSEKFAKAQNQNNSGWQNQMENYKRAPQRIVGLHG",
      "LRKFIGFDVQLAQFFAKFQK",
      "CQSCGLNNNENYKLCVFRRVGNKG",
      "FAQPVDAAKKRQFKNICLWPFQAE",
  };
  const std::vector<std::string> inner = {
      "LRKFIGFDVQLAQFFAKFQKNNFKEVTRFVCVHAVQCSKQCNHRPCGRHQWPCWGIHWQHCCARNISYWWNLVIQYKRRYFRLLGLHG",
      "LGMSIGFHCGLHWIYAKFRCRLSKTVTRFVCVHAIQCSKQCNHRPYGRHQWPCRPIHWRHCCARCQSCGLNNNENYKLCVFRRVGNKG",
      "IGIFIGFDVHFAQPVDAAKKRQFKEVTRFVPVHAIDCSKQCNHRPYGRHQWPCPPIHWQHWCARNICLWPFQAEIYNRVYFRRVGLHG",
      "CGIAISFDQVFYCFYAAFTKRQFKEVTRFVRVHAIYCSKQCNHRPLGRHQWPFPPIHWQHMCIRNISTWFNQMENYKFGYFRRVGWHG",
      "LGIFEGFDVHAAQFYAHVLKRQFDNISVWAGIMEQYKRCCFRRQLLHG",
      "LHDEIIFSVWLSMFSEKFAKAQNQNNSGWQNQMENYKRAPQRIVGLHG",
  };
  const AccurateSettings settings = defaultSettings(Alphabet::kProtein);
  ASSERT_GT(settings.raggedOverhang, 0.0f);
  AccurateSettings usual = settings;
  usual.raggedFrom = 0.0f;
  AccurateSettings always = settings;
  always.raggedOverhang = 0.0f;
  for (const auto* family : {&fragments, &inner}) {
    ASSERT_GE(lengthVariation(*family), settings.raggedFrom);
  }
  // No gap between a row's first and last letters.
  const auto whole = [](const std::string& row) {
    const std::size_t first = row.find_first_not_of('-');
    const std::size_t last = row.find_last_not_of('-');
    return first != std::string::npos && row.find('-', first) >= last;
  };

  const std::vector<std::string> first = anchoredAlignment(fragments, "", usual);
  expectSound(first, fragments);
  EXPECT_GE(endOverhang(first), settings.raggedOverhang);
  EXPECT_FALSE(whole(first[7])) << first[7];
  const std::vector<std::string> cheap = anchoredAlignment(fragments, "", always);
  EXPECT_EQ(anchoredAlignment(fragments, "", settings), cheap);
  for (std::size_t i = 6; i < cheap.size(); ++i) EXPECT_TRUE(whole(cheap[i])) << cheap[i];

  const std::vector<std::string> kept = anchoredAlignment(inner, "", usual);
  expectSound(kept, inner);
  EXPECT_LT(endOverhang(kept), settings.raggedOverhang);
  EXPECT_EQ(anchoredAlignment(inner, "", settings), kept);
  for (std::size_t i = 4; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].find('-'), 24u) << kept[i];
    EXPECT_NE(kept[i].back(), '-') << kept[i];
  }
  const std::vector<std::string> slid = anchoredAlignment(inner, "", always);
  EXPECT_NE(slid[5].find('-'), 24u) << slid[5];
}

// The quick pass that chooses the end costs is one plain progressive pass: the family's end
// costs are those its overhang calls for. Six low-identity members of unequal lengths, which the
// sparse library takes; run in that pass, it would give another overhang and other end costs.
TEST(AnchoredAlignment, EndCostsFollowAPlainQuickPass) {
  const std::vector<std::string> family = {
      "LKMLLSSALAGIVQEMSTFKKYIPSHDNLLGIRKDSIGSLNLVAAGCTLFQTVSMSPDELNFNKLRTVMAIMTKFQKAPKSIDNAVQV"
      "NDYNQLVGDFAGNGKGRCGGLSAGTIKAAHSLAEVKSLGRVHCDEYPAESRSAQARRRDTTKFVAQDMILTLVLHLCEIAAEGN",
      "GLLAGIHGWSPARESQNLQFEFVRLRQVKRRTIHILWMSNVTEVTHNASLLSPEMTGGMMIRKQKNIVPKSGYSEKSVGQYSICNP"
      "WNHVNQKPVAEDFLIAKHIRKSYIMEKFGQVGSLANACRKWHAVVIVVEGFINTQDQAEYVTRVFEREDIHAGGWGTVVE",
      "QEELNIVILHTHASEKDGVSDSLQIKSRVASKFRAGRVFIGNITCGLSDICNEELGGLVTYKTLREDTLAERAVLVDLELRGWWFE"
      "AATYLDPYVYTHADGAIRLVTVPMITGNSKLNKQETFSERCPKESFALHRCGSVKVGDGPILGCMHVDMGAYLLLRLQNYDKVLNA"
      "STLYGFIAKVYHARILDAGALISGYNLDGASVLGADPLGGGARVSD",
      "NLLVFMHGEILADVEDQTRFGEGPARAVLTAGKRGENEESTANAACWMALLAYIVIDDLINSLAWYRVANVILLNNNISRGATSIL"
      "LSVNLLGGALSVPQKIVPGAGESPKQPSQSLCCDPVVVAGKAQIGNQKLAGRRVVLGRVETISDLGSINACARWVWTSLKMDDLIHT"
      "MLWVASPYIMKVLEVPILGGIATESD",
      "LEMFVRGAILADATATEFMAPIKELLRAIKEVVAIISNSPAFEGFTAICIYVDYLYVSQMAVLLFKTFLRVRNF",
      "EETLNGPDLRYVGPEQQTDESVKKGGGQEQSNYIDTQVIDLDLAFILAKVAWLDNQISHTKMQLSEELLGGIRSTNEKLMLGSDVVR"
      "DGQGLCKPFKINLSFLAGKIEQLEPLETTRDVGSIIACGRQLWAALVLEQTFVAWSQGMYIAKGVDRGQISAEGQMD",
  };
  const AccurateSettings settings = defaultSettings(Alphabet::kProtein);
  ASSERT_GE(lengthVariation(family), settings.raggedFrom);
  ASSERT_GE(settings.library.sparseTo, static_cast<int>(family.size()));
  AccurateSettings usual = settings;
  usual.raggedFrom = 0.0f;
  AccurateSettings always = settings;
  always.raggedOverhang = 0.0f;
  // The quick pass alone: the usual end costs, no library, second tree or refinement.
  AccurateSettings plain = usual;
  plain.library.maxSequences = 0;
  plain.library.sparseTo = 0;
  plain.realignLimit = 0;
  plain.refineWork = 0;
  const double overhang = endOverhang(anchoredAlignment(family, "", plain));
  // The library's pass gives another alignment here, so the test tells the two passes apart.
  AccurateSettings sparse = plain;
  sparse.library.sparseTo = settings.library.sparseTo;
  ASSERT_NE(anchoredAlignment(family, "", sparse), anchoredAlignment(family, "", plain));
  const std::vector<std::string> rows = anchoredAlignment(family, "", settings);
  expectSound(rows, family);
  EXPECT_EQ(rows, anchoredAlignment(family, "", overhang >= settings.raggedOverhang ? always : usual))
      << "overhang of the plain pass " << overhang;
}

TEST(AnchoredAlignment, SegmentsAreAlignedNotPadded) {
  const std::vector<std::string> sequences = {"MKWVTFISLLHHHHHEEKK", "MKHHHHHEEKK"};
  const std::vector<std::string> rows =
      anchoredAlignment(sequences, "M", defaultSettings(Alphabet::kProtein));
  EXPECT_EQ(rows[0], "MKWVTFISLLHHHHHEEKK");
  EXPECT_EQ(rows[1], "MK--------HHHHHEEKK");
}

// Awkward families on every path the family's size and lengths can choose: the limits that pick
// a path are lowered so that these small families may take the sparse library, the large families'
// gaps, packed columns, bisected guide trees or the compact rows, with the settings of several
// ranks. The rows must spell the input whatever is chosen.
TEST(AnchoredAlignment, AwkwardFamiliesStaySoundOnEveryPath) {
  std::mt19937 random(7);
  const auto drawn = [&](std::size_t length, const std::string& letters) {
    std::string q;
    for (std::size_t i = 0; i < length; ++i) q += letters[random() % letters.size()];
    return q;
  };
  const std::string protein = "ACDEFGHIKLMNPQRSTVWY";
  std::vector<std::string> longShort;
  for (int i = 0; i < 6; ++i) longShort.push_back(drawn(90, protein));
  longShort[1] = "W";
  longShort[4] = "KR";
  std::vector<std::string> withEmpty;
  for (int i = 0; i < 6; ++i) withEmpty.push_back(drawn(40, "ACGT"));
  withEmpty[0] = "";
  const std::string odd = "MK*V.LX\xc3\xa9" "BZUW";
  struct Case {
    std::string name;
    std::vector<std::string> sequences;
  };
  const Case cases[] = {
      {"one and two letters among long ones", longShort},
      {"an empty member first", withEmpty},
      {"identical", std::vector<std::string>(6, "MKVLATGWE")},
      {"no letter shared", {"WWWW", "KKKKKK", "EEE", "HHHHH"}},
      {"one letter, lengths differ", {"AAAAAAAAAAAAA", "A", "AAAA", "AAAAAAAAA"}},
      {"bytes that are no residue", {odd, odd.substr(2), "MKVW", odd + odd}},
      {"protein that looks like DNA", {"ACGTACGTEK", "ACGTTCGTK", "ACGACGTEKK", "CGTACGTE"}},
  };
  struct Path {
    const char* name;
    std::function<void(AccurateSettings&)> lower;
    bool compact;
  };
  const Path paths[] = {
      {"as measured", [](AccurateSettings&) {}, false},
      {"sparse library",
       [](AccurateSettings& s) {
         s.library.maxSequences = 3;
         s.library.sparseTo = 1000;
         s.library.sparseCells = 1e12;
         s.library.partners = 2;
         s.library.perJoin = 2;
       },
       false},
      {"large family, packed, bisected tree",
       [](AccurateSettings& s) {
         s.library.maxSequences = -1;
         s.largeFrom = 3;
         s.sparseFrom = 2;
         s.fullTreeLimit = 3;
         s.raggedProbe = 3;
         s.refineMinCells = 0;
       },
       false},
      {"compact rows", [](AccurateSettings& s) { s.library.maxSequences = -1; }, true},
  };
  for (const Case& c : cases) {
    const Alphabet alphabet = detectAlphabet(c.sequences);
    for (const Path& path : paths) {
      for (const int rank : {0, 3, 6, 9}) {
        SCOPED_TRACE(c.name + ", " + path.name + ", rank " + std::to_string(rank));
        AccurateSettings settings = rankSettings(defaultSettings(alphabet), alphabet, rank);
        path.lower(settings);
        // The letters of the first member that the others hold in the same order: a common
        // subsequence, as the backbone always is.
        std::string backbone;
        std::vector<std::size_t> at(c.sequences.size(), 0);
        for (const char letter : c.sequences[0]) {
          std::vector<std::size_t> next = at;
          bool everywhere = true;
          for (std::size_t i = 1; i < c.sequences.size() && everywhere; ++i) {
            next[i] = c.sequences[i].find(letter, at[i]) + 1;
            everywhere = next[i] != 0;
          }
          if (!everywhere) continue;
          at = next;
          backbone += letter;
        }
        if (path.compact) {
          const CompactRows compact = anchoredCompactAlignment(c.sequences, backbone, settings);
          ASSERT_EQ(compact.rows(), c.sequences.size());
          std::vector<std::string> rows;
          for (std::size_t r = 0; r < compact.rows(); ++r) rows.push_back(layOutRow(compact, r));
          expectSound(rows, c.sequences);
        } else {
          expectSound(anchoredAlignment(c.sequences, backbone, settings), c.sequences);
        }
      }
    }
  }
}

TEST(AccurateStart, FillsTheRunStateWithASoundAlignment) {
  const std::vector<std::string> sequences = {"GATTACA", "GTAC", "CATTAC", "GATTTACCA"};
  for (const int rank : {0, 1, 2, 7}) {
    resetState();
    RunState& s = state();
    s.TOTAL = static_cast<int>(sequences.size());
    s.my_id = rank;
    s.seq = sequences;
    s.lcs = "TAC";
    s.LLCS = 3;
    Population pop(Population::Accurate{});
    ASSERT_EQ(s.aChromo.size(), sequences.size() + 1);
    EXPECT_TRUE(s.aChromo.back().empty());
    EXPECT_TRUE(alignmentIsSound(sequences, true)) << "rank " << rank;
    // The sequences are left as read: the rows are not copied into them.
    EXPECT_EQ(s.seq, sequences) << "rank " << rank;
  }
}

// The anchors of the accurate start are the backbone letters that every row can hold in one
// place only. Here the backbone's G stands first in row 0 by chance and again right before the
// shared block; anchored at its earliest place, it would pull the other rows' G to the front
// and leave their C and T with no column to share with row 0's C. Left to the segment's
// alignment, the block lines up whole.
TEST(AccurateStart, AnchorsOnlyLettersWithOnePlaceInEveryRow) {
  const std::vector<std::string> sequences = {"GAAAAAAACGATTACA", "CGATTACA", "TGATTACA"};
  resetState();
  RunState& s = state();
  s.TOTAL = static_cast<int>(sequences.size());
  s.my_id = 0;
  s.seq = sequences;
  s.lcs = "GATTACA";
  s.LLCS = 7;
  Population pop(Population::Accurate{});
  EXPECT_EQ(s.aChromo[0], "GAAAAAAACGATTACA");
  EXPECT_EQ(s.aChromo[1], "--------CGATTACA");
  EXPECT_EQ(s.aChromo[2], "--------TGATTACA");
}

}  // namespace
}  // namespace zorvi::profile
