// The consistent pair library and the library-scored joins: the transformation against the
// formula summed plainly over dense tables, the column scores against the plain double sum over
// residue pairs, and the join's alignment against every alignment of small tables, exactly, on
// random inputs whose weights are sums of powers of two (so that any order of the sums agrees).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "align/profile/flat_y_sse2.h"
#include "align/profile/guide_tree.h"
#include "align/profile/library_join.h"
#include "align/profile/pair_library.h"
#include "align/profile/profile.h"
#include "align/profile/profile_dp.h"
#include "align/profile/profile_row.h"
#include "align/profile/score_model.h"
#include "align/substitution.h"
#include "reference/join_reference.h"
#include "reference/library_reference.h"
#include "support/library_groups.h"

namespace zorvi::profile {
namespace {

using testing::randomGroup;

// Random pairwise alignments of sequences of these lengths: order-keeping maps, each pair with a
// weight in eighths (some 0).
PairAlignments randomPairs(std::mt19937& rng, const std::vector<int>& lengths) {
  PairAlignments pairs;
  const int n = static_cast<int>(lengths.size());
  pairs.n = n;
  pairs.aligned.assign(n, std::vector<std::vector<int>>(n));
  pairs.weight.assign(static_cast<std::size_t>(n) * n, 0.0f);
  for (int x = 0; x < n; ++x) {
    for (int y = x + 1; y < n; ++y) {
      pairs.aligned[x][y].assign(lengths[x], -1);
      pairs.aligned[y][x].assign(lengths[y], -1);
      int p = 0;
      int q = 0;
      while (p < lengths[x] && q < lengths[y]) {
        const unsigned r = rng() % 4;
        if (r == 0) {
          ++p;
        } else if (r == 1) {
          ++q;
        } else {
          pairs.aligned[x][y][p] = q;
          pairs.aligned[y][x][q] = p;
          ++p;
          ++q;
        }
      }
      const float w = static_cast<float>(rng() % 9) / 8.0f;
      pairs.weight[static_cast<std::size_t>(x) * n + y] = w;
      pairs.weight[static_cast<std::size_t>(y) * n + x] = w;
    }
  }
  return pairs;
}

// Weights as identities of up to 300 aligned pairs (some 0), which round, so that only the
// same sums in the same order agree bit for bit.
void roundIdentities(std::mt19937& rng, PairAlignments& pairs) {
  const int n = pairs.n;
  for (int x = 0; x < n; ++x) {
    for (int y = x + 1; y < n; ++y) {
      const unsigned both = 1 + rng() % 300;
      const float w =
          rng() % 6 == 0 ? 0.0f : static_cast<float>(rng() % (both + 1)) / static_cast<float>(both);
      pairs.weight[static_cast<std::size_t>(x) * n + y] = w;
      pairs.weight[static_cast<std::size_t>(y) * n + x] = w;
    }
  }
}

TEST(PairLibrary, ConsistentLibraryFollowsTheFormulaOnDenseTables) {
  std::mt19937 rng(20261225);
  for (int trial = 0; trial < 40; ++trial) {
    // Five sequences: the sums over third sequences divide by 4, exactly.
    std::vector<int> lengths;
    for (int x = 0; x < 5; ++x) lengths.push_back(static_cast<int>(rng() % 7));
    const PairAlignments pairs = randomPairs(rng, lengths);
    const int n = pairs.n;
    // Dense direct weights D[x][y][p][q].
    const auto direct = [&](int x, int p, int y, int q) {
      return pairs.aligned[x][y][p] == q ? pairs.weight[static_cast<std::size_t>(x) * n + y] : 0.0f;
    };
    const float keep = trial % 2 == 0 ? 0.0f : 0.5f;
    const PairLibrary one = consistentLibrary(pairs, lengths, keep, 1);
    const PairLibrary four = consistentLibrary(pairs, lengths, keep, 4);
    const PairLibrary plainDirect = directLibrary(pairs, lengths);
    for (int x = 0; x < n; ++x) {
      for (int p = 0; p < lengths[x]; ++p) {
        for (int y = 0; y < n; ++y) {
          if (y == x) continue;
          std::vector<float> want(static_cast<std::size_t>(lengths[y]), 0.0f);
          for (int q = 0; q < lengths[y]; ++q) {
            float sum = direct(x, p, y, q);
            for (int z = 0; z < n; ++z) {
              if (z == x || z == y) continue;
              for (int k = 0; k < lengths[z]; ++k) {
                sum += std::min(direct(x, p, z, k), direct(z, k, y, q));
              }
            }
            want[q] = sum;
            EXPECT_EQ(plainDirect.weight(x, p, y, q), direct(x, p, y, q));
          }
          const float top = want.empty() ? 0.0f : *std::max_element(want.begin(), want.end());
          for (int q = 0; q < lengths[y]; ++q) {
            const float expected = want[q] > 0 && want[q] >= keep * top ? want[q] / 4.0f : 0.0f;
            ASSERT_EQ(one.weight(x, p, y, q), expected)
                << trial << ": " << x << "," << p << " " << y << "," << q;
            ASSERT_EQ(four.weight(x, p, y, q), expected);
          }
        }
      }
    }
  }
}

// The fast transformation against its plain twin, entry for entry and bit for bit, on weights
// that round (identities of up to 300 pairs), so that only the same sums in the same order agree:
// families of 1 to 13 sequences, empty ones among them, pairs of weight 0, several thread counts
// and shares kept.
TEST(PairLibrary, ConsistentLibraryMatchesThePlainFormBitForBit) {
  std::mt19937 rng(1225);
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 13);
    std::vector<int> lengths;
    for (int x = 0; x < n; ++x)
      lengths.push_back(rng() % 8 == 0 ? 0 : 1 + static_cast<int>(rng() % 40));
    PairAlignments pairs = randomPairs(rng, lengths);
    roundIdentities(rng, pairs);
    const float keep = std::array<float, 3>{0.0f, 0.3f, 0.7f}[trial % 3];
    // Every other family takes only some of its sequences as third sequences.
    std::vector<int> thirds;
    if (trial % 2 == 1) {
      for (int z = 0; z < n; ++z) {
        if (rng() % 3 != 0) thirds.push_back(z);
      }
    }
    const PairLibrary want = reference::consistentLibraryReference(pairs, lengths, keep, thirds);
    for (const int threads : {1, 3, 8}) {
      const PairLibrary got = consistentLibrary(pairs, lengths, keep, threads, thirds);
      ASSERT_EQ(got.sequences(), n);
      for (int x = 0; x < n; ++x) {
        for (int p = 0; p < lengths[x]; ++p) {
          ASSERT_EQ(got.end(x, p) - got.begin(x, p), want.end(x, p) - want.begin(x, p))
              << trial << " threads " << threads << ": " << x << "," << p;
          for (const LibraryEntry *g = got.begin(x, p), *w = want.begin(x, p); g != got.end(x, p);
               ++g, ++w) {
            ASSERT_EQ(g->seq, w->seq);
            ASSERT_EQ(g->pos, w->pos);
            ASSERT_EQ(g->weight, w->weight)
                << trial << ": " << x << "," << p << " " << g->seq << "," << g->pos;
          }
        }
      }
    }
  }
}

// Third sequences spread over the family: three close subfamilies of unequal size and a
// stray sequence. The most central sequence comes first, then each pick is the one furthest
// from those chosen, so every subfamily is represented before any gets a second member.
TEST(PairLibrary, SpreadThirdsCoverEverySubfamilyFirst) {
  // Subfamilies {0, 3, 5, 6}, {1, 4}, {2, 7}; 8 is unrelated to all.
  const std::vector<int> family = {0, 1, 2, 0, 1, 0, 0, 2, 3};
  PairAlignments pairs;
  pairs.n = static_cast<int>(family.size());
  pairs.weight.assign(family.size() * family.size(), 0.0f);
  for (std::size_t x = 0; x < family.size(); ++x) {
    for (std::size_t y = 0; y < family.size(); ++y) {
      if (x == y) continue;
      float w = family[x] == family[y] ? 0.9f : 0.4f;
      if (family[x] == 3 || family[y] == 3) w = 0.05f;
      // Sequence 5 is the closest to every other member of its subfamily.
      if ((x == 5 || y == 5) && family[x] == family[y]) w = 0.95f;
      pairs.weight[x * family.size() + y] = w;
    }
  }
  // 5: highest mean identity; 8: furthest from it; then one of each other subfamily (1 before
  // 2 and 4 and 7, the lower numbers on ties); then 4, whose best identity with those chosen
  // (0.9) is below that of 5's close subfamily members (0.95).
  const std::vector<std::pair<int, std::vector<int>>> cases = {{1, {5}},
                                                               {2, {5, 8}},
                                                               {3, {1, 5, 8}},
                                                               {4, {1, 2, 5, 8}},
                                                               {5, {1, 2, 4, 5, 8}},
                                                               {0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                                                               {9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                                                               {12, {0, 1, 2, 3, 4, 5, 6, 7, 8}}};
  for (const auto& [count, want] : cases) EXPECT_EQ(spreadThirds(pairs, count), want) << count;
}

TEST(PairLibrary, PairwiseAlignmentsAreMutualAndWeighedByIdentity) {
  const std::vector<std::string> sequences = {"MKVLAAGIVW", "MKVLAAGIVW", "MKVAAGIVWE", "PPPPP",
                                              ""};
  const ScoreModel model(sequences, SubstitutionMatrix::blosum62(),
                         GapCosts{10.0f, 1.0f, 10.0f, 1.0f});
  const PairAlignments one = alignPairs(sequences, model, 1);
  const PairAlignments four = alignPairs(sequences, model, 4);
  const int n = static_cast<int>(sequences.size());
  EXPECT_EQ(one.aligned, four.aligned);
  EXPECT_EQ(one.weight, four.weight);
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      if (x == y) continue;
      for (int p = 0; p < static_cast<int>(sequences[x].size()); ++p) {
        const int q = one.aligned[x][y][p];
        if (q >= 0) {
          EXPECT_EQ(one.aligned[y][x][q], p);
        }
      }
    }
  }
  // Equal sequences: the diagonal, weight 1.
  for (int p = 0; p < 10; ++p) EXPECT_EQ(one.aligned[0][1][p], p);
  EXPECT_EQ(one.weight[0 * n + 1], 1.0f);
  // One deletion: MKV-LAAGIVW against MKVAAGIVWE ... 9 of the aligned pairs are equal.
  EXPECT_GT(one.weight[0 * n + 2], 0.8f);
  EXPECT_LT(one.weight[0 * n + 3], 0.5f);
  // A '-' of the input pairs with nothing.
  const std::vector<std::string> gapped = {"MK-V", "MKAV", "MK-V"};
  const PairAlignments g =
      alignPairs(gapped, ScoreModel(gapped, SubstitutionMatrix::blosum62(), GapCosts{}), 1);
  EXPECT_EQ(g.aligned[0][2], (std::vector<int>{0, 1, -1, 3}));
  EXPECT_EQ(g.aligned[0][1][2], -1);
  EXPECT_EQ(g.weight[0 * 3 + 2], 1.0f);
  // The empty sequence aligns with nothing.
  EXPECT_EQ(one.weight[0 * n + 4], 0.0f);
  EXPECT_TRUE(one.aligned[4][0].empty());
}

// Every pair of a family large enough that its rows run batches of both layouts, of lengths in
// no order (the batches take the later sequences shortest first), against each pair aligned
// alone: the same maps and the same weights, on one thread and on three.
TEST(PairLibrary, PairwiseAlignmentsEqualEachPairAlignedAlone) {
  std::mt19937 rng(29);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  std::string root;
  for (int i = 0; i < 60; ++i) root += letters[rng() % letters.size()];
  std::vector<std::string> sequences;
  for (int k = 0; k < 41; ++k) {
    std::string s;
    for (const char c : root) {
      const unsigned r = rng() % 12;
      if (r == 0) continue;
      if (r == 1) s += letters[rng() % letters.size()];
      if (r == 2) s += '-';
      s += r == 3 ? letters[rng() % letters.size()] : c;
    }
    sequences.push_back(s.substr(rng() % 20, 20 + rng() % 40));
  }
  sequences[7].clear();  // one empty sequence among them
  GapCosts gaps{9.5f, 0.7f, 3.3f, 0.3f, false, false, 1, 0.5f};
  const ScoreModel model(sequences, SubstitutionMatrix::blosum62(), gaps, 0.4f);
  gaps.terminalStart = true;
  gaps.terminalEnd = true;
  const ScoreModel pairModel = model.withGaps(gaps);
  const int n = static_cast<int>(sequences.size());
  const PairAlignments one = alignPairs(sequences, model, 1);
  const PairAlignments three = alignPairs(sequences, model, 3);
  EXPECT_EQ(one.aligned, three.aligned);
  EXPECT_EQ(one.weight, three.weight);
  for (int x = 0; x < n; ++x) {
    for (int y = x + 1; y < n; ++y) {
      std::vector<int> xy(sequences[x].size(), -1);
      int both = 0;
      int same = 0;
      if (!sequences[x].empty() && !sequences[y].empty()) {
        const Alignment alone = alignProfiles(Profile(sequences[x], 1.0f, pairModel),
                                              Profile(sequences[y], 1.0f, pairModel), pairModel);
        std::size_t p = 0;
        std::size_t q = 0;
        for (const Step step : alone.path) {
          if (step == Step::kBoth && sequences[x][p] != '-' && sequences[y][q] != '-') {
            xy[p] = static_cast<int>(q);
            ++both;
            same += sequences[x][p] == sequences[y][q];
          }
          p += step != Step::kBOnly;
          q += step != Step::kAOnly;
        }
      }
      EXPECT_EQ(one.aligned[x][y], xy) << x << " " << y;
      EXPECT_EQ(one.weight[static_cast<std::size_t>(x) * n + y],
                both > 0 ? static_cast<float>(same) / static_cast<float>(both) : 0.0f)
          << x << " " << y;
    }
  }
}

// A random library over sequences of these lengths, weights in sixteenths.
PairLibrary randomLibrary(std::mt19937& rng, const std::vector<int>& lengths) {
  PairLibrary library(lengths);
  std::vector<std::vector<LibraryEntry>> lists;
  const int n = static_cast<int>(lengths.size());
  for (int x = 0; x < n; ++x) {
    for (int p = 0; p < lengths[x]; ++p) {
      std::vector<LibraryEntry> list;
      for (int y = 0; y < n; ++y) {
        for (int q = 0; y != x && q < lengths[y]; ++q) {
          if (rng() % 3 == 0) list.push_back({y, q, static_cast<float>(1 + rng() % 16) / 16.0f});
        }
      }
      lists.push_back(std::move(list));
    }
  }
  library.assign(std::move(lists));
  return library;
}

// The column scores of a against b in the plain order of the sums: a's residues, each one's
// entries in order, those of b's members, scaled by the reciprocal of the summed weights.
std::vector<float> plainColumnScores(const LibraryGroup& a, const LibraryGroup& b,
                                     const PairLibrary& library,
                                     const std::vector<float>& weights) {
  std::vector<int> memberOf(weights.size(), -1);
  float wa = 0;
  float wb = 0;
  for (const int x : a.members) wa += weights[x];
  for (std::size_t k = 0; k < b.members.size(); ++k) {
    memberOf[b.members[k]] = static_cast<int>(k);
    wb += weights[b.members[k]];
  }
  std::vector<float> want(static_cast<std::size_t>(a.width) * b.width, 0.0f);
  for (int i = 0; i < a.width; ++i) {
    for (const auto& [x, p] : a.residues[i]) {
      for (const LibraryEntry* e = library.begin(x, p); e != library.end(x, p); ++e) {
        const int k = memberOf[e->seq];
        if (k >= 0)
          want[static_cast<std::size_t>(i) * b.width + b.column[k][e->pos]] +=
              weights[x] * weights[e->seq] * e->weight;
      }
    }
  }
  for (float& v : want) v *= 1.0f / (wa * wb);
  return want;
}

TEST(LibraryJoin, ColumnScoresMatchThePlainSumOverResiduePairs) {
  std::mt19937 rng(77);
  for (int trial = 0; trial < 30; ++trial) {
    std::vector<int> lengths;
    for (int x = 0; x < 6; ++x) lengths.push_back(static_cast<int>(rng() % 6));
    const PairLibrary library = randomLibrary(rng, lengths);
    std::vector<float> weights;
    for (int x = 0; x < 6; ++x) weights.push_back(static_cast<float>(1 + rng() % 4) / 2.0f);
    std::vector<int> order = {0, 1, 2, 3, 4, 5};
    std::shuffle(order.begin(), order.end(), rng);
    const std::size_t cut = 1 + rng() % 5;
    const LibraryGroup a =
        randomGroup(rng, {order.begin(), order.begin() + static_cast<long>(cut)}, lengths);
    const LibraryGroup b =
        randomGroup(rng, {order.begin() + static_cast<long>(cut), order.end()}, lengths);
    // Every member's residues sit in increasing columns, each column lists its residues.
    for (const LibraryGroup* g : {&a, &b}) {
      for (std::size_t k = 0; k < g->members.size(); ++k) {
        for (int p = 0; p < lengths[g->members[k]]; ++p) {
          const auto& column = g->residues[g->column[k][p]];
          EXPECT_NE(std::find(column.begin(), column.end(), std::make_pair(g->members[k], p)),
                    column.end());
          if (p > 0) {
            EXPECT_LT(g->column[k][p - 1], g->column[k][p]);
          }
        }
      }
    }
    float wa = 0;
    float wb = 0;
    for (const int x : a.members) wa += weights[x];
    for (const int y : b.members) wb += weights[y];
    const std::vector<float> fast = libraryScores(a, b, library, weights, 1);
    const std::vector<float> threaded = libraryScores(a, b, library, weights, 4);
    EXPECT_EQ(fast, threaded);
    for (int i = 0; i < a.width; ++i) {
      for (int j = 0; j < b.width; ++j) {
        float sum = 0;
        for (const auto& [x, p] : a.residues[i]) {
          for (const auto& [y, q] : b.residues[j])
            sum += weights[x] * weights[y] * library.weight(x, p, y, q);
        }
        // The table is scaled by the reciprocal of the weights, as a product.
        ASSERT_EQ(fast[static_cast<std::size_t>(i) * b.width + j], sum * (1.0f / (wa * wb)))
            << trial;
      }
    }
  }
}

// Against the plain order of the sums (a's residues, each one's entries in order, those of b's
// members), bit for bit, with sequence weights that round: groups of 1 to 11 members against a
// few sequences, whose entries are looked up member by member, and against many, whose entries
// are read through. The library's runs by sequence are the runs of its entries.
TEST(LibraryJoin, ColumnScoresAddInTheOrderOfTheEntries) {
  std::mt19937 rng(1226);
  for (int trial = 0; trial < 30; ++trial) {
    const int n = 12;
    std::vector<int> lengths;
    for (int x = 0; x < n; ++x) lengths.push_back(1 + static_cast<int>(rng() % 9));
    const PairLibrary library = randomLibrary(rng, lengths);
    for (int x = 0; x < n; ++x) {
      for (int p = 0; p < lengths[x]; ++p) {
        for (int y = 0; y < n; ++y) {
          const auto* first = library.begin(x, p);
          while (first != library.end(x, p) && first->seq < y) ++first;
          const auto* last = first;
          while (last != library.end(x, p) && last->seq == y) ++last;
          ASSERT_EQ(library.begin(x, p, y), first);
          ASSERT_EQ(library.end(x, p, y), last);
        }
      }
    }
    std::vector<float> weights;
    for (int x = 0; x < n; ++x) weights.push_back(0.1f + static_cast<float>(rng() % 1000) / 700.0f);
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int x = 0; x < n; ++x) order[x] = x;
    std::shuffle(order.begin(), order.end(), rng);
    const std::size_t cut = trial % 2 == 0 ? n - 1 - rng() % 2 : 1 + rng() % 6;
    const LibraryGroup a =
        randomGroup(rng, {order.begin(), order.begin() + static_cast<long>(cut)}, lengths);
    const LibraryGroup b =
        randomGroup(rng, {order.begin() + static_cast<long>(cut), order.end()}, lengths);
    const std::vector<float> want = plainColumnScores(a, b, library, weights);
    EXPECT_EQ(libraryScores(a, b, library, weights, 1), want) << trial;
    EXPECT_EQ(libraryScores(a, b, library, weights, 4), want) << trial;
  }
}

// A library without an index, as the sparse library holds it, read pair by pair: the table of
// every entry read residue by residue, bit for bit, on one thread or several (stretches of rows
// that start inside a member's residues). Some members hold no pair across the groups; the
// partner lists also name sequences without entries.
TEST(LibraryJoin, ColumnScoresFromPairRunsAddInTheOrderOfTheEntries) {
  std::mt19937 rng(2612);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 14;
    std::vector<int> lengths;
    for (int x = 0; x < n; ++x) lengths.push_back(1 + static_cast<int>(rng() % 12));
    std::vector<std::vector<int>> partners(static_cast<std::size_t>(n));
    const unsigned density = 2 + trial % 5;
    for (int x = 0; x < n; ++x) {
      for (int y = x + 1; y < n; ++y) {
        if (rng() % density != 0) continue;
        partners[x].push_back(y);
        partners[y].push_back(x);
      }
    }
    for (auto& list : partners) std::sort(list.begin(), list.end());
    std::vector<std::size_t> start{0};
    std::vector<LibraryEntry> all;
    for (int x = 0; x < n; ++x) {
      for (int p = 0; p < lengths[x]; ++p) {
        for (const int y : partners[x]) {
          // A fifth of the pairs listed hold no entries.
          if ((x * 7 + y * 3) % 5 == 0) continue;
          for (int q = 0; q < lengths[y]; ++q) {
            if (rng() % 4 < (trial % 2 == 0 ? 1u : 3u))
              all.push_back({y, q, static_cast<float>(1 + rng() % 1000) / 1000.0f});
          }
        }
        start.push_back(all.size());
      }
    }
    std::unique_ptr<LibraryEntry[]> entries(new LibraryEntry[all.size()]);
    std::copy(all.begin(), all.end(), entries.get());
    PairLibrary library(lengths);
    library.assignUnindexed(std::move(start), std::move(entries));
    ASSERT_FALSE(library.indexed());
    std::vector<float> weights;
    for (int x = 0; x < n; ++x) weights.push_back(0.1f + static_cast<float>(rng() % 1000) / 700.0f);
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int x = 0; x < n; ++x) order[x] = x;
    std::shuffle(order.begin(), order.end(), rng);
    const std::size_t cut = 1 + rng() % (n - 1);
    const LibraryGroup a =
        randomGroup(rng, {order.begin(), order.begin() + static_cast<long>(cut)}, lengths);
    const LibraryGroup b =
        randomGroup(rng, {order.begin() + static_cast<long>(cut), order.end()}, lengths);
    const std::vector<float> want = plainColumnScores(a, b, library, weights);
    const PairRuns runs = pairRuns(library, partners, 1 + trial % 3);
    ASSERT_FALSE(runs.entries.empty());
    EXPECT_EQ(libraryScores(a, b, library, weights, 1, &runs), want) << trial;
    EXPECT_EQ(libraryScores(a, b, library, weights, 4, &runs), want) << trial;
    EXPECT_EQ(libraryScores(a, b, library, weights, 1), want) << trial;
    // Lists that miss a pair the library holds give no runs, and the joins read the library.
    for (int x = 0; x < n; ++x) {
      if (library.begin(x, 0) == library.end(x, 0)) continue;
      std::vector<std::vector<int>> missing = partners;
      auto& list = missing[static_cast<std::size_t>(x)];
      list.erase(std::find(list.begin(), list.end(), library.begin(x, 0)->seq));
      const PairRuns none = pairRuns(library, missing);
      EXPECT_TRUE(none.entries.empty()) << trial;
      EXPECT_EQ(libraryScores(a, b, library, weights, 1, &none), want) << trial;
      break;
    }
  }
}

// Groups spent on their join give the group a join of copies gives.
TEST(LibraryJoin, SpentGroupsJoinAsCopiesDo) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<int> lengths;
    for (int x = 0; x < 7; ++x) lengths.push_back(static_cast<int>(rng() % 7));
    const std::size_t cut = 1 + rng() % 6;
    std::vector<int> order = {0, 1, 2, 3, 4, 5, 6};
    std::shuffle(order.begin(), order.end(), rng);
    const LibraryGroup a =
        randomGroup(rng, {order.begin(), order.begin() + static_cast<long>(cut)}, lengths);
    const LibraryGroup b =
        randomGroup(rng, {order.begin() + static_cast<long>(cut), order.end()}, lengths);
    std::vector<Step> path;
    for (int i = 0, j = 0; i < a.width || j < b.width;) {
      const unsigned r = rng() % 3;
      if (i < a.width && j < b.width && r == 0) {
        path.push_back(Step::kBoth);
        ++i;
        ++j;
      } else if (i < a.width && (r == 1 || j == b.width)) {
        path.push_back(Step::kAOnly);
        ++i;
      } else {
        path.push_back(Step::kBOnly);
        ++j;
      }
    }
    const LibraryGroup copied = joinGroups(a, b, path);
    LibraryGroup spentA = a;
    LibraryGroup spentB = b;
    const LibraryGroup spent = joinGroups(std::move(spentA), std::move(spentB), path);
    EXPECT_EQ(spent.members, copied.members) << trial;
    EXPECT_EQ(spent.column, copied.column) << trial;
    EXPECT_EQ(spent.residues, copied.residues) << trial;
    EXPECT_EQ(spent.width, copied.width) << trial;
  }
}

// The row passes against the plain cell-by-cell form, bit for bit: tables of 0 to 40 rows and
// columns (lanes, their remainders and the last column), scores from a few values so that ties
// are everywhere, gap costs free, small or large, terminal costs cheaper or dearer.
TEST(LibraryJoin, AlignmentOnScoresMatchesThePlainFormBitForBit) {
  std::mt19937 rng(4242);
  const std::array<float, 5> values = {0.0f, 0.0f, 0.25f, 0.5f, 1.0f / 3.0f};
  for (int trial = 0; trial < 300; ++trial) {
    const int n = static_cast<int>(rng() % 41);
    const int m = static_cast<int>(rng() % 41);
    std::vector<float> scores(static_cast<std::size_t>(n) * m);
    for (float& v : scores) {
      v = trial % 3 == 0 ? static_cast<float>(rng() % 1000) / 997.0f : values[rng() % values.size()];
    }
    LibrarySettings gaps;
    const std::array<float, 4> costs = {0.0f, 0.05f, 0.3f, 1.7f};
    gaps.open = costs[rng() % costs.size()];
    gaps.extend = costs[rng() % costs.size()];
    gaps.term = trial % 4 == 0 ? 1.0f : static_cast<float>(rng() % 7) / 3.0f;
    const Alignment fast = alignOnScores(scores, n, m, gaps);
    const Alignment plain = reference::alignOnScoresReference(scores, n, m, gaps);
    EXPECT_EQ(fast.path, plain.path) << trial;
    EXPECT_EQ(fast.score, plain.score) << trial;
  }
}

#if ZORVI_SIMD && defined(__x86_64__)
// Y of a row in lanes against the plain pass one column at a time, bit for bit: rows of 0 to 30
// columns, M and X from a few values (ties everywhere) and unreachable cells, the left end
// reachable or not, costs free or not.
TEST(LibraryJoin, FlatYLanesMatchThePlainRowBitForBit) {
  std::mt19937 rng(99);
  const std::array<float, 6> values = {0.0f, 0.5f, 0.5f, 1.25f, 1.0f / 3.0f, -1e30f};
  const std::array<float, 4> costs = {0.0f, 0.08f, 0.3f, 1.0f / 7.0f};
  for (int trial = 0; trial < 500; ++trial) {
    const int columns = static_cast<int>(rng() % 31);
    const std::size_t cols = static_cast<std::size_t>(columns) + 1;
    std::vector<float> m(cols), x(cols);
    for (std::size_t j = 0; j < cols; ++j) {
      m[j] = trial % 2 == 0 ? values[rng() % values.size()]
                            : static_cast<float>(rng() % 4000) / 999.0f - 2.0f;
      x[j] = values[rng() % values.size()];
    }
    const float open = costs[rng() % costs.size()];
    const float extend = costs[rng() % costs.size()];
    std::vector<float> fastY(cols), plainY(cols);
    fastY[0] = plainY[0] = trial % 3 == 0 ? -1e30f : m[0];
    std::vector<unsigned char> fastTrace(cols + 4), plainTrace(cols + 4);
    for (std::size_t j = 0; j < fastTrace.size(); ++j) fastTrace[j] = plainTrace[j] = rng() % 16;
    fillFlatY(FlatYRow{m.data(), x.data(), fastY.data(), open, extend, columns, fastTrace.data()});
    const std::vector<float> opens(cols, open), extends(cols, extend);
    fillY<true>(YRow{m.data(), x.data(), plainY.data(), opens.data(), extends.data(), 1.0f,
                     columns, plainTrace.data()});
    ASSERT_EQ(std::memcmp(fastY.data(), plainY.data(), cols * sizeof(float)), 0) << trial;
    ASSERT_EQ(fastTrace, plainTrace) << trial;
  }
}
#endif

// The score of a path on a table, with the costs alignOnScores charges.
float pathScore(const std::vector<Step>& path, const std::vector<float>& s, int n, int m,
                const LibrarySettings& g) {
  float total = 0;
  int i = 0;
  int j = 0;
  Step last = Step::kBoth;
  bool first = true;
  for (const Step step : path) {
    if (step == Step::kBoth) {
      total += s[static_cast<std::size_t>(i) * m + j];
      ++i;
      ++j;
    } else {
      // A gap in b at j = 0 or j = m, or a gap in a at i = 0 or i = n, is at an end.
      const bool end = step == Step::kAOnly ? (j == 0 || j == m) : (i == 0 || i == n);
      const float f = end ? g.term : 1.0f;
      if (first || last != step) total -= f * g.open;
      total -= f * g.extend;
      (step == Step::kAOnly ? i : j)++;
    }
    last = step;
    first = false;
  }
  return total;
}

TEST(LibraryJoin, AlignmentIsTheBestOfEveryAlignmentOfSmallTables) {
  std::mt19937 rng(5);
  std::vector<LibrarySettings> costs;
  for (const auto& [open, extend, term] : std::vector<std::array<float, 3>>{
           {0.0f, 0.0f, 1.0f}, {0.25f, 0.125f, 1.0f}, {0.5f, 0.0625f, 0.5f}, {1.0f, 0.25f, 0.0f}}) {
    LibrarySettings g;
    g.open = open;
    g.extend = extend;
    g.term = term;
    costs.push_back(g);
  }
  for (int trial = 0; trial < 200; ++trial) {
    const int n = static_cast<int>(rng() % 5);
    const int m = static_cast<int>(rng() % 5);
    std::vector<float> s(static_cast<std::size_t>(n) * m);
    for (float& v : s) v = static_cast<float>(rng() % 17) / 16.0f;
    const LibrarySettings& g = costs[trial % costs.size()];
    const Alignment al = alignOnScores(s, n, m, g);
    // Every alignment of the two sides, its best score.
    float best = -1e30f;
    std::vector<Step> path;
    const std::function<void(int, int)> walk = [&](int i, int j) {
      if (i == n && j == m) {
        best = std::max(best, pathScore(path, s, n, m, g));
        return;
      }
      for (const Step step : {Step::kBoth, Step::kAOnly, Step::kBOnly}) {
        const int di = step != Step::kBOnly;
        const int dj = step != Step::kAOnly;
        if (i + di > n || j + dj > m) continue;
        path.push_back(step);
        walk(i + di, j + dj);
        path.pop_back();
      }
    };
    walk(0, 0);
    ASSERT_EQ(al.score, best) << trial;
    ASSERT_EQ(pathScore(al.path, s, n, m, g), best) << trial;
    int i = 0;
    int j = 0;
    for (const Step step : al.path) {
      i += step != Step::kBOnly;
      j += step != Step::kAOnly;
    }
    EXPECT_EQ(i, n);
    EXPECT_EQ(j, m);
  }
}

TEST(LibraryJoin, WholePathSpellsTheSequencesAndIgnoresThreadCount) {
  const std::vector<std::vector<std::string>> families = {
      {"MKVLAAGIVW", "MKVAAGIVWE", "MKVLAGIVW", "KVLAAGIVWEE", "MKVLAAGIVW"},
      {"ACGTACGTTA", "ACGTCGTTA", "ACGGTACGTTAA", "CGTACGTT"},
      {"MKV", "", "MKV", "W"},
      // Gaps in the input stay out of the letters.
      {"MK-VLA", "MKV-LA", "M--KVLA", "-MKVLA-"},
  };
  LibrarySettings settings;
  settings.maxSequences = 100;
  settings.maxCells = 1e9;
  for (const auto& sequences : families) {
    const Alphabet alphabet = detectAlphabet(sequences);
    const ScoreModel model(sequences, SubstitutionMatrix::forAlphabet(alphabet),
                           GapCosts{10.0f, 1.0f, 10.0f, 1.0f});
    for (const bool realign : {false, true}) {
      settings.realign = realign;
      const std::vector<std::string> rows = libraryAlignment(sequences, model, settings, 1);
      EXPECT_EQ(rows, libraryAlignment(sequences, model, settings, 4));
      ASSERT_EQ(rows.size(), sequences.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].size(), rows[0].size());
        std::string letters = rows[i];
        letters.erase(std::remove(letters.begin(), letters.end(), '-'), letters.end());
        std::string want = sequences[i];
        want.erase(std::remove(want.begin(), want.end(), '-'), want.end());
        EXPECT_EQ(letters, want);
      }
    }
  }
  // Equal sequences line up without gaps.
  const std::vector<std::string> same(4, "MKVLAAGIVW");
  const ScoreModel model(same, SubstitutionMatrix::blosum62(), GapCosts{});
  EXPECT_EQ(libraryAlignment(same, model, settings, 1), same);
}

TEST(LibraryJoin, LimitsChooseThePath) {
  LibrarySettings settings;
  const std::vector<std::string> three(3, std::string(10, 'A'));
  EXPECT_FALSE(usesLibrary(settings, three));  // off by default
  settings.maxSequences = 3;
  settings.maxCells = 3 * 10 * 10;
  EXPECT_TRUE(usesLibrary(settings, three));
  settings.maxCells = 3 * 10 * 10 - 1;
  EXPECT_FALSE(usesLibrary(settings, three));
  settings.maxCells = 1e9;
  EXPECT_FALSE(usesLibrary(settings, std::vector<std::string>(4, "A")));
  EXPECT_FALSE(usesLibrary(settings, std::vector<std::string>(2, "A")));  // pairs need no library
  // Long sequences would make the joins' tables large, whatever the number of sequences.
  settings.maxLength = 10;
  EXPECT_TRUE(usesLibrary(settings, three));
  settings.maxLength = 9;
  EXPECT_FALSE(usesLibrary(settings, three));
  settings.maxLength = 2000;
  // Families that take the posterior weights have a limit of their own on the tables; past
  // maxCells only those of at most posteriorTo members with weights other than identity use it.
  struct Case {
    LibraryWeights weights;
    int posteriorTo;
    double posteriorCells;
    bool uses;
  };
  for (const Case& c : {Case{LibraryWeights::kAligned, 3, 300, true},
                        Case{LibraryWeights::kPosterior, 3, 300, true},
                        Case{LibraryWeights::kAligned, 3, 299, false},
                        Case{LibraryWeights::kAligned, 2, 300, false},
                        Case{LibraryWeights::kIdentity, 3, 300, false}}) {
    settings.maxCells = 299;
    settings.weights = c.weights;
    settings.posteriorTo = c.posteriorTo;
    settings.posteriorCells = c.posteriorCells;
    EXPECT_EQ(usesLibrary(settings, three), c.uses)
        << static_cast<int>(c.weights) << " " << c.posteriorTo << " " << c.posteriorCells;
  }
}

TEST(LibraryJoin, PairIdentitiesChooseThePath) {
  // Weights of the pairs x < y of four sequences (upper half of a 4 x 4 table), the rest unread.
  const auto table = [](std::vector<float> upper) {
    std::vector<float> w(16, 99.0f);
    std::size_t k = 0;
    for (int x = 0; x < 4; ++x) {
      for (int y = x + 1; y < 4; ++y) w[static_cast<std::size_t>(x) * 4 + y] = upper[k++];
    }
    return w;
  };
  LibrarySettings settings;
  settings.maxIdentity = 0.7f;
  settings.maxSpread = 0.14f;
  settings.farIdentity = 0.2f;
  struct Case {
    std::vector<float> upper;
    bool suits;
    const char* what;
  };
  const Case cases[] = {
      {{0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, true, "distant, even"},
      {{0.2f, 0.3f, 0.4f, 0.2f, 0.3f, 0.4f}, true, "distant, spread 0.08"},
      {{0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f}, true, "mean at the limit"},
      {{0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f}, false, "close"},
      // Two close pairs among distant members: mean 0.53, spread 0.33 ...
      {{1.0f, 0.3f, 0.3f, 0.3f, 0.3f, 1.0f}, false, "close subfamilies"},
      // ... unless a quarter of the pairs or more are far apart.
      {{1.0f, 0.15f, 0.15f, 0.15f, 0.15f, 1.0f}, true, "close subfamilies, far members"},
      {{0.1f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f}, false, "one far pair"},
      // Spread just above and below 0.14 about a mean of 0.4.
      {{0.25f, 0.55f, 0.25f, 0.55f, 0.25f, 0.55f}, false, "spread 0.15"},
      {{0.27f, 0.53f, 0.27f, 0.53f, 0.27f, 0.53f}, true, "spread 0.13"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(identitiesSuitLibrary(settings, table(c.upper), 4), c.suits) << c.what;
  }
  // Without a spread limit only the mean decides; one sequence has no pairs.
  settings.maxSpread = 1.0f;
  settings.farIdentity = 0.0f;
  EXPECT_TRUE(identitiesSuitLibrary(settings, table(cases[4].upper), 4));
  EXPECT_TRUE(identitiesSuitLibrary(settings, {0.0f}, 1));
}

// Random mutual partner lists of n sequences: each pair held with probability 1 in `odds`.
std::vector<std::vector<int>> randomPartners(std::mt19937& rng, int n, unsigned odds) {
  std::vector<std::vector<int>> partners(static_cast<std::size_t>(n));
  for (int x = 0; x < n; ++x) {
    for (int y = x + 1; y < n; ++y) {
      if (rng() % odds != 0) continue;
      partners[x].push_back(y);
      partners[y].push_back(x);
    }
  }
  for (auto& list : partners) std::sort(list.begin(), list.end());
  return partners;
}

// Pairs that the partner lists do not hold, left as alignPairs leaves them: empty, weight 0.
void dropUnheld(PairAlignments& pairs, const std::vector<std::vector<int>>& partners) {
  const int n = pairs.n;
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      const auto& list = partners[static_cast<std::size_t>(x)];
      if (x == y || std::binary_search(list.begin(), list.end(), y)) continue;
      pairs.aligned[x][y].clear();
      pairs.weight[static_cast<std::size_t>(x) * n + y] = 0.0f;
    }
  }
}

void expectSameLibrary(const PairLibrary& got, const PairLibrary& want,
                       const std::vector<int>& lengths, const std::string& what) {
  ASSERT_EQ(got.sequences(), want.sequences()) << what;
  for (int x = 0; x < got.sequences(); ++x) {
    for (int p = 0; p < lengths[x]; ++p) {
      ASSERT_EQ(got.end(x, p) - got.begin(x, p), want.end(x, p) - want.begin(x, p))
          << what << ": " << x << "," << p;
      for (const LibraryEntry *g = got.begin(x, p), *w = want.begin(x, p); g != got.end(x, p);
           ++g, ++w) {
        ASSERT_EQ(g->seq, w->seq) << what;
        ASSERT_EQ(g->pos, w->pos) << what;
        ASSERT_EQ(g->weight, w->weight) << what << ": " << x << "," << p << " " << g->seq;
      }
      // The entries with each sequence, found without an index, are the indexed library's.
      for (int y = 0; y < got.sequences(); ++y) {
        ASSERT_EQ(got.begin(x, p, y) - got.begin(x, p), want.begin(x, p, y) - want.begin(x, p))
            << what;
        ASSERT_EQ(got.end(x, p, y) - got.begin(x, p), want.end(x, p, y) - want.begin(x, p)) << what;
      }
    }
  }
}

// With every pair held the sparse transformation is the dense one, entry for entry and bit for
// bit: the same sums in the same order, divided by n - 1 (every other sequence is shared).
TEST(SparseLibrary, EveryPairHeldGivesTheDenseLibrary) {
  std::mt19937 rng(2612);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 12);
    std::vector<int> lengths;
    for (int x = 0; x < n; ++x)
      lengths.push_back(rng() % 8 == 0 ? 0 : 1 + static_cast<int>(rng() % 30));
    PairAlignments pairs = randomPairs(rng, lengths);
    roundIdentities(rng, pairs);
    const std::vector<std::vector<int>> all = randomPartners(rng, n, 1);
    const float keep = std::array<float, 3>{0.0f, 0.3f, 0.7f}[trial % 3];
    const PairLibrary dense = consistentLibrary(pairs, lengths, keep, 1);
    for (const int threads : {1, 4}) {
      expectSameLibrary(sparseConsistentLibrary(pairs, lengths, all, keep, threads), dense, lengths,
                        "trial " + std::to_string(trial));
    }
  }
}

// The sparse transformation against the formula computed the plain way on random partner
// graphs: every position of every third sequence the two share, sums in increasing z.
TEST(SparseLibrary, TransformationFollowsThePlainFormula) {
  std::mt19937 rng(1226);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 2 + static_cast<int>(rng() % 10);
    std::vector<int> lengths;
    for (int x = 0; x < n; ++x)
      lengths.push_back(rng() % 10 == 0 ? 0 : 1 + static_cast<int>(rng() % 12));
    PairAlignments pairs = randomPairs(rng, lengths);
    const std::vector<std::vector<int>> partners = randomPartners(rng, n, 2);
    dropUnheld(pairs, partners);
    const auto held = [&](int x, int y) {
      const auto& list = partners[static_cast<std::size_t>(x)];
      return std::binary_search(list.begin(), list.end(), y);
    };
    const auto direct = [&](int x, int p, int y, int q) {
      return held(x, y) && pairs.aligned[x][y][p] == q
                 ? pairs.weight[static_cast<std::size_t>(x) * n + y]
                 : 0.0f;
    };
    const float keep = trial % 2 == 0 ? 0.0f : 0.5f;
    const PairLibrary got = sparseConsistentLibrary(pairs, lengths, partners, keep, 3);
    for (int x = 0; x < n; ++x) {
      for (int p = 0; p < lengths[x]; ++p) {
        for (int y = 0; y < n; ++y) {
          if (y == x) continue;
          if (!held(x, y)) {
            EXPECT_EQ(got.begin(x, p, y), got.end(x, p, y)) << "a pair not held";
            continue;
          }
          int shared = 0;
          std::vector<float> want(static_cast<std::size_t>(lengths[y]), 0.0f);
          for (int z = 0; z < n; ++z) {
            if (z != x && z != y && held(x, z) && held(z, y)) ++shared;
          }
          for (int q = 0; q < lengths[y]; ++q) {
            float sum = direct(x, p, y, q);
            for (int z = 0; z < n; ++z) {
              if (z == x || z == y || !held(x, z) || !held(z, y)) continue;
              for (int k = 0; k < lengths[z]; ++k)
                sum += std::min(direct(x, p, z, k), direct(z, k, y, q));
            }
            want[q] = sum;
          }
          const float top = want.empty() ? 0.0f : *std::max_element(want.begin(), want.end());
          for (int q = 0; q < lengths[y]; ++q) {
            const float expected = want[q] > 0 && want[q] >= keep * top
                                       ? want[q] * (1.0f / static_cast<float>(1 + shared))
                                       : 0.0f;
            ASSERT_EQ(got.weight(x, p, y, q), expected)
                << trial << ": " << x << "," << p << " " << y << "," << q;
          }
        }
      }
    }
  }
}

// Partners of sequences on a line (distance: how far apart), in two clusters far apart: each
// sequence's nearest, the hubs with everyone, and pairs across every join of the tree.
TEST(SparseLibrary, PartnersAreMutualAndReachAcrossEveryJoin) {
  const std::vector<float> place = {0.0f,  0.01f, 0.02f, 0.03f, 0.04f, 0.89f,
                                    0.90f, 0.91f, 0.92f, 0.93f, 0.46f};
  const int n = static_cast<int>(place.size());
  std::vector<float> d(static_cast<std::size_t>(n) * n);
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y)
      d[static_cast<std::size_t>(x) * n + y] = std::abs(place[x] - place[y]);
  const auto holds = [](const std::vector<std::vector<int>>& lists, int x, int y) {
    return std::binary_search(lists[x].begin(), lists[x].end(), y);
  };
  const auto wellFormed = [&](const std::vector<std::vector<int>>& lists) {
    for (int x = 0; x < n; ++x) {
      EXPECT_TRUE(std::is_sorted(lists[x].begin(), lists[x].end()));
      EXPECT_EQ(std::adjacent_find(lists[x].begin(), lists[x].end()), lists[x].end());
      EXPECT_FALSE(holds(lists, x, x));
      for (const int y : lists[x]) EXPECT_TRUE(holds(lists, y, x)) << x << " " << y;
    }
  };
  // Two nearest: 0 takes 1 and 2; 10 (alone in the middle) takes 4 and 5, but nothing else
  // links the clusters {0..4} and {5..9}.
  const auto nearest = libraryPartners(d, n, 2, 0);
  wellFormed(nearest);
  EXPECT_EQ(nearest[0], (std::vector<int>{1, 2}));
  EXPECT_EQ(nearest[10], (std::vector<int>{4, 5}));
  EXPECT_FALSE(holds(nearest, 3, 8));
  // The first hub is the most central (10), the next the farthest from it (9, 0.47 away, where
  // 0 lies 0.46 away), the third the farthest from both (0).
  EXPECT_EQ(libraryHubs(d, n, 3), (std::vector<int>{10, 9, 0}));
  const auto hubs = libraryPartners(d, n, 0, 2);
  wellFormed(hubs);
  for (int x = 0; x < n; ++x) {
    if (x != 10) {
      EXPECT_TRUE(holds(hubs, x, 10));
    }
    if (x != 9) {
      EXPECT_TRUE(holds(hubs, x, 9));
    }
  }
  EXPECT_FALSE(holds(hubs, 3, 8));
  // Across every join of the tree: at least one pair, at most perJoin new ones.
  const GuideTree tree = upgmaTree(d, n);
  const auto joins = libraryPartners(d, n, 0, 0, &tree, 2);
  wellFormed(joins);
  std::vector<std::vector<int>> members(tree.nodes.size());
  std::size_t pairsHeld = 0;
  for (int x = 0; x < n; ++x) pairsHeld += joins[x].size();
  EXPECT_LE(pairsHeld / 2, static_cast<std::size_t>(2 * (n - 1)));
  for (std::size_t v = 0; v < tree.nodes.size(); ++v) {
    const TreeNode& node = tree.nodes[v];
    if (node.left < 0) {
      members[v] = {static_cast<int>(v)};
      continue;
    }
    bool across = false;
    for (const int x : members[node.left])
      for (const int y : members[node.right]) across = across || holds(joins, x, y);
    EXPECT_TRUE(across) << "join " << v;
    members[v] = members[node.left];
    members[v].insert(members[v].end(), members[node.right].begin(), members[node.right].end());
  }
  // Degenerate sizes.
  EXPECT_TRUE(libraryPartners({}, 0, 3, 3).empty());
  EXPECT_EQ(libraryPartners({0.0f}, 1, 3, 3), (std::vector<std::vector<int>>{{}}));
}

// Aligning only the listed pairs gives those pairs what aligning every pair gives them, and
// leaves the others empty, weighing nothing.
TEST(SparseLibrary, ListedPairsAlignAsInTheFullSet) {
  const std::vector<std::string> sequences = {"MKVLAAGIVW", "MKVAAGIVWE", "PPPPP",
                                              "",           "MKVLGIVWEE", "KVLAAGIV"};
  const int n = static_cast<int>(sequences.size());
  const ScoreModel model(sequences, SubstitutionMatrix::blosum62(),
                         GapCosts{10.0f, 1.0f, 10.0f, 1.0f});
  const std::vector<std::vector<int>> partners = {{1, 3, 4}, {0, 5}, {}, {0}, {0}, {1}};
  const PairAlignments all = alignPairs(sequences, model, 1);
  for (const int threads : {1, 4}) {
    const PairAlignments some = alignPairs(sequences, model, partners, threads);
    for (int x = 0; x < n; ++x) {
      for (int y = 0; y < n; ++y) {
        if (x == y) continue;
        const auto& list = partners[x];
        const std::size_t xy = static_cast<std::size_t>(x) * n + y;
        if (std::binary_search(list.begin(), list.end(), y)) {
          EXPECT_EQ(some.aligned[x][y], all.aligned[x][y]) << x << " " << y;
          EXPECT_EQ(some.weight[xy], all.weight[xy]);
        } else {
          EXPECT_TRUE(some.aligned[x][y].empty());
          EXPECT_EQ(some.weight[xy], 0.0f);
        }
      }
    }
  }
}

// The sparse path of a family above the dense limit: the rows spell the sequences, the same for
// any number of threads; a family too close for the library by its probes keeps no rows.
TEST(SparseLibrary, WholePathSpellsTheSequencesAndJudgesByProbes) {
  std::mt19937 rng(77);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  std::string root;
  for (int i = 0; i < 40; ++i) root += letters[rng() % letters.size()];
  std::vector<std::string> family;
  for (int s = 0; s < 24; ++s) {
    std::string q;
    for (const char c : root) {
      const unsigned r = rng() % 10;
      if (r == 0) continue;                               // a deletion
      q += r == 1 ? letters[rng() % letters.size()] : c;  // a substitution
      if (r == 2) q += letters[rng() % letters.size()];   // an insertion
    }
    family.push_back(q);
  }
  family.push_back("");
  LibrarySettings settings;
  settings.maxSequences = 10;
  settings.sparseTo = 100;
  settings.partners = 3;
  settings.hubs = 1;
  settings.perJoin = 2;
  settings.probes = 2;
  settings.sparseCells = 1e9;
  EXPECT_TRUE(usesLibrary(settings, family));
  const ScoreModel model(family, SubstitutionMatrix::blosum62(),
                         GapCosts{10.0f, 1.0f, 10.0f, 1.0f});
  const std::vector<std::string> rows = libraryAlignment(family, model, settings, 1);
  EXPECT_EQ(rows, libraryAlignment(family, model, settings, 4));
  ASSERT_EQ(rows.size(), family.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].size(), rows[0].size());
    std::string spelt = rows[i];
    spelt.erase(std::remove(spelt.begin(), spelt.end(), '-'), spelt.end());
    EXPECT_EQ(spelt, family[i]);
  }
  // The family's pairs lie near 0.65 identity: above a limit of 0.4 the library stands aside.
  // (One probe, the most central member: the second would be the empty sequence, whose pairs
  // weigh nothing.)
  settings.probes = 1;
  settings.maxIdentity = 0.4f;
  EXPECT_TRUE(libraryAlignment(family, model, settings, 1).empty());
  // Beyond sparseTo (or with it off), or beyond its cells, the family takes no library at all.
  double squares = 0;
  for (const std::string& q : family) squares += static_cast<double>(q.size() * q.size());
  const double cells = 3 * squares;
  settings.sparseCells = cells;
  EXPECT_TRUE(usesLibrary(settings, family));
  settings.sparseCells = cells - 1;
  EXPECT_FALSE(usesLibrary(settings, family));
  settings.sparseCells = 1e9;
  settings.sparseTo = 20;
  EXPECT_FALSE(usesLibrary(settings, family));
}

// A family within maxSequences but past the dense library's tables takes the sparse library
// where sparseBelow lets it: the same rows as the sparse path of a family above maxSequences.
TEST(SparseLibrary, FamiliesPastTheDenseTablesTakeTheSparseLibrary) {
  std::mt19937 rng(91);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  std::string root;
  for (int i = 0; i < 30; ++i) root += letters[rng() % letters.size()];
  std::vector<std::string> family;
  for (int s = 0; s < 12; ++s) {
    std::string q;
    for (const char c : root) {
      const unsigned r = rng() % 8;
      if (r == 0) continue;
      q += r == 1 ? letters[rng() % letters.size()] : c;
      if (r == 2) q += letters[rng() % letters.size()];
    }
    family.push_back(q);
  }
  std::size_t longest = 0;
  double squares = 0;
  for (const std::string& q : family) {
    longest = std::max(longest, q.size());
    squares += static_cast<double>(q.size() * q.size());
  }
  const double dense = 12.0 * 11.0 / 2 * static_cast<double>(longest * longest);
  LibrarySettings settings;
  settings.maxSequences = 20;
  settings.maxCells = dense - 1;
  settings.sparseTo = 100;
  settings.partners = 2;
  settings.perJoin = 1;
  settings.sparseCells = 2 * squares;
  const ScoreModel model(family, SubstitutionMatrix::blosum62(),
                         GapCosts{10.0f, 1.0f, 10.0f, 1.0f});
  // Which path, by the limits: past the dense tables only with sparseBelow, and then only
  // within the sparse library's own limits.
  struct Case {
    bool below;
    double denseCells;
    int sparseTo;
    double sparseCells;
    bool uses;
  };
  for (const Case& c : {Case{false, dense - 1, 100, 2 * squares, false},
                        Case{true, dense - 1, 100, 2 * squares, true},
                        Case{true, dense - 1, 11, 2 * squares, false},
                        Case{true, dense - 1, 100, 2 * squares - 1, false},
                        Case{false, dense, 100, 0, true}}) {
    LibrarySettings limits = settings;
    limits.sparseBelow = c.below;
    limits.maxCells = c.denseCells;
    limits.sparseTo = c.sparseTo;
    limits.sparseCells = c.sparseCells;
    EXPECT_EQ(usesLibrary(limits, family), c.uses) << c.below << " " << c.denseCells;
  }
  settings.sparseBelow = true;
  const std::vector<std::string> rows = libraryAlignment(family, model, settings, 1);
  ASSERT_EQ(rows.size(), family.size());
  LibrarySettings above = settings;
  above.maxSequences = 11;
  EXPECT_EQ(rows, libraryAlignment(family, model, above, 1));
  EXPECT_EQ(rows, libraryAlignment(family, model, settings, 3));
  // Within the dense tables the dense library aligns it, sparseBelow or not.
  settings.maxCells = dense;
  LibrarySettings plain = settings;
  plain.sparseBelow = false;
  const std::vector<std::string> full = libraryAlignment(family, model, settings, 1);
  EXPECT_EQ(full, libraryAlignment(family, model, plain, 1));
  EXPECT_NE(full, rows);
}

}  // namespace
}  // namespace zorvi::profile
