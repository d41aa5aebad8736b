// The refinement along the guide tree: the path score against the table's own score, profiles
// from column sums against profiles joined row by row, the edge order, and the refinement
// against a plain twin that splits, drops and re-joins the rows literally.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "align/profile/guide_tree.h"
#include "align/profile/profile.h"
#include "align/profile/profile_dp.h"
#include "align/profile/refinement.h"
#include "align/profile/score_model.h"
#include "support/alignment_check.h"

namespace zorvi::profile {
namespace {

using zorvi::testing::withoutGaps;

const std::string kProtein = "ACDEFGHIKLMNPQRSTVWY";

std::string randomRow(std::mt19937& rng, const std::string& letters, int length, int gapPercent) {
  std::string row;
  for (int c = 0; c < length; ++c) {
    row.push_back(static_cast<int>(rng() % 100) < gapPercent ? '-'
                                                             : letters[rng() % letters.size()]);
  }
  return row;
}

// The summed weights of every residue in every column of `rows`, added row after row.
std::vector<float> columnSums(const std::vector<std::string>& rows, const std::vector<float>& w,
                              const ScoreModel& model) {
  const int k = model.residueCount();
  std::vector<float> sums(rows[0].size() * static_cast<std::size_t>(k), 0.0f);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t c = 0; c < rows[i].size(); ++c) {
      if (model.index(rows[i][c]) >= 0) sums[c * k + model.index(rows[i][c])] += w[i];
    }
  }
  return sums;
}

Profile fromRows(const std::vector<std::string>& rows, const std::vector<float>& w,
                 const ScoreModel& model) {
  float total = 0;
  for (const float x : w) total += x;
  return Profile(columnSums(rows, w, model), static_cast<int>(rows[0].size()), total, model);
}

// The same profile joined row by row, which knows where each row's gaps are.
Profile joinedRows(const std::vector<std::string>& rows, const std::vector<float>& w,
                   const ScoreModel& model) {
  Profile p(rows[0], w[0], model);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    p = Profile(p, Profile(rows[r], w[r], model), std::vector<Step>(rows[0].size(), Step::kBoth));
  }
  return p;
}

// A random path through a widths n x m table.
std::vector<Step> randomPath(std::mt19937& rng, int n, int m) {
  std::vector<Step> path;
  int i = 0, j = 0;
  while (i < n || j < m) {
    const unsigned r = rng() % 3;
    if (i < n && j < m && r == 0) {
      path.push_back(Step::kBoth);
      ++i;
      ++j;
    } else if (i < n && (r == 1 || j == m)) {
      path.push_back(Step::kAOnly);
      ++i;
    } else {
      path.push_back(Step::kBOnly);
      ++j;
    }
  }
  return path;
}

// The table's best path scores exactly the table's score, summed the path's way, and no other
// path scores more: the refinement compares an old path's score with the table's on that basis.
TEST(Refinement, PathScoreIsTheTableScoreAndBoundsEveryPath) {
  std::mt19937 rng(20261225);
  const ScoreModel base({kProtein}, SubstitutionMatrix::blosum62(), GapCosts{});
  for (int trial = 0; trial < 300; ++trial) {
    const float open = 2.0f + static_cast<float>(rng() % 12);
    const ScoreModel model = base.withGaps(
        GapCosts{open, 0.5f + static_cast<float>(rng() % 3), open / (1 + trial % 2), 0.5f,
                 (trial & 1) != 0, (trial & 2) != 0, static_cast<float>(trial % 3) / 2,
                 static_cast<float>((trial / 3) % 3) / 2});
    const int width = 1 + static_cast<int>(rng() % 30);
    std::vector<std::string> rowsA, rowsB;
    std::vector<float> wA, wB;
    for (int r = 0; r < 1 + trial % 4; ++r) {
      rowsA.push_back(randomRow(rng, kProtein, width, 25));
      wA.push_back(0.5f + static_cast<float>(rng() % 3));
    }
    const int widthB = 1 + static_cast<int>(rng() % 30);
    for (int r = 0; r < 1 + trial % 3; ++r) {
      rowsB.push_back(randomRow(rng, kProtein, widthB, 25));
      wB.push_back(0.5f + static_cast<float>(rng() % 3));
    }
    // Profiles from column sums, and joined from rows (with the rows' own opening shares).
    const bool joined = (trial / 9) % 2 != 0;
    const Profile a = joined ? joinedRows(rowsA, wA, model) : fromRows(rowsA, wA, model);
    const Profile b = joined ? joinedRows(rowsB, wB, model) : fromRows(rowsB, wB, model);
    // Full tables and blocks recomputed in the traceback.
    for (const std::size_t cells : {kFullTableCells, std::size_t{0}}) {
      const Alignment best = alignProfiles(a, b, model, cells, 3);
      ASSERT_EQ(pathScore(a, b, model, best.path), best.score) << "trial " << trial;
    }
    const Alignment best = alignProfiles(a, b, model);
    for (int p = 0; p < 5; ++p) {
      ASSERT_LE(pathScore(a, b, model, randomPath(rng, a.width(), b.width())), best.score);
    }
  }
}

// A profile made from column sums scores as the profile of the same rows joined one by one.
TEST(Refinement, ProfileFromColumnSumsMatchesTheJoinedRows) {
  std::mt19937 rng(7);
  const ScoreModel model({kProtein}, SubstitutionMatrix::blosum62(), GapCosts{});
  for (int trial = 0; trial < 50; ++trial) {
    const int width = 1 + static_cast<int>(rng() % 20);
    std::vector<std::string> rows;
    std::vector<float> w;
    for (int r = 0; r < 1 + trial % 6; ++r) {
      rows.push_back(randomRow(rng, kProtein, width, 30));
      w.push_back(0.25f * static_cast<float>(1 + rng() % 8));
    }
    Profile joined(rows[0], w[0], model);
    for (std::size_t r = 1; r < rows.size(); ++r) {
      joined = Profile(joined, Profile(rows[r], w[r], model),
                       std::vector<Step>(static_cast<std::size_t>(width), Step::kBoth));
    }
    const Profile summed = fromRows(rows, w, model);
    const Profile other = fromRows({randomRow(rng, kProtein, 9, 10)}, {1.0f}, model);
    ASSERT_EQ(summed.width(), joined.width());
    EXPECT_FLOAT_EQ(summed.totalWeight(), joined.totalWeight());
    for (int c = 0; c < width; ++c) {
      EXPECT_FLOAT_EQ(summed.residueShare(c), joined.residueShare(c)) << c;
      for (int j = 0; j < other.width(); ++j) {
        EXPECT_NEAR(summed.columnScore(c, other, j), joined.columnScore(c, other, j), 1e-5f);
        EXPECT_NEAR(other.columnScore(j, summed, c), other.columnScore(j, joined, c), 1e-5f);
      }
    }
  }
}

// A random tree of n leaves, children before parents.
GuideTree randomTree(std::mt19937& rng, int n) {
  GuideTree tree;
  tree.nodes.resize(static_cast<std::size_t>(n));
  std::vector<int> open;
  for (int i = 0; i < n; ++i) open.push_back(i);
  while (open.size() > 1) {
    const std::size_t x = rng() % open.size();
    const int left = open[x];
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(x));
    const std::size_t y = rng() % open.size();
    TreeNode node;
    node.left = left;
    node.right = open[y];
    tree.nodes.push_back(node);
    open[y] = static_cast<int>(tree.nodes.size()) - 1;
  }
  return tree;
}

std::vector<char> leavesBelow(const GuideTree& tree, int t, int n) {
  std::vector<char> below(static_cast<std::size_t>(n), 0);
  std::vector<int> stack = {t};
  while (!stack.empty()) {
    const int u = stack.back();
    stack.pop_back();
    if (tree.nodes[u].left < 0) {
      below[u] = 1;
    } else {
      stack.push_back(tree.nodes[u].left);
      stack.push_back(tree.nodes[u].right);
    }
  }
  return below;
}

// Every split of the leaves once, nearer the root first; a seed reorders within a level only.
TEST(Refinement, OrderVisitsEverySplitOnceFromTheRootDown) {
  std::mt19937 rng(3);
  for (const int n : {2, 3, 5, 17}) {
    const GuideTree tree = randomTree(rng, n);
    std::vector<int> depth(tree.nodes.size(), 0);
    for (std::size_t t = tree.nodes.size(); t-- > 0;) {
      if (tree.nodes[t].left >= 0) {
        depth[tree.nodes[t].left] = depth[t] + 1;
        depth[tree.nodes[t].right] = depth[t] + 1;
      }
    }
    for (const std::uint32_t seed : {0u, 1u, 99u}) {
      const std::vector<int> order = refinementOrder(tree, seed);
      ASSERT_EQ(order.size(), static_cast<std::size_t>(n == 2 ? 1 : 2 * n - 3)) << n;
      std::set<std::vector<char>> splits;
      for (std::size_t e = 0; e < order.size(); ++e) {
        std::vector<char> below = leavesBelow(tree, order[e], n);
        if (below[0] == 0) {
          for (char& c : below) c = static_cast<char>(!c);
        }
        EXPECT_TRUE(splits.insert(below).second) << "split twice, n " << n;
        if (e > 0) {
          EXPECT_LE(depth[order[e - 1]], depth[order[e]]);
        }
      }
    }
  }
}

// The weighted sum-of-pairs score of all pairs of rows, pair by pair and column by column:
// residue pairs score their substitution, a residue against a gap costs `extend`, plus `open`
// where such a run begins in the pair; columns that are gaps in both are skipped.
double plainPairScore(const std::vector<std::string>& rows, const std::vector<float>& w,
                      const ScoreModel& model) {
  const GapCosts& g = model.gaps();
  double total = 0;
  for (std::size_t x = 0; x < rows.size(); ++x) {
    for (std::size_t y = x + 1; y < rows.size(); ++y) {
      std::string px, py;
      for (std::size_t c = 0; c < rows[x].size(); ++c) {
        if (rows[x][c] == '-' && rows[y][c] == '-') continue;
        px.push_back(rows[x][c]);
        py.push_back(rows[y][c]);
      }
      double score = 0;
      for (std::size_t c = 0; c < px.size(); ++c) {
        if (px[c] != '-' && py[c] != '-') {
          score += model.score(model.index(px[c]), model.index(py[c]));
          continue;
        }
        const bool gapInY = py[c] == '-';
        const bool opens = c == 0 || (gapInY ? py[c - 1] != '-' || px[c - 1] == '-'
                                             : px[c - 1] != '-' || py[c - 1] == '-');
        score -= g.extend + (opens ? g.open : 0.0f);
      }
      total += static_cast<double>(w[x]) * w[y] * score;
    }
  }
  return total;
}

// The pairs across a split, on hand-worked rows (BLOSUM62, open 10, extend 1).
TEST(Refinement, SplitPairScoreCountsThePairsAcrossTheSplit) {
  struct Case {
    std::vector<std::string> rows;
    std::vector<char> inA;
    double expected;
  };
  const Case cases[] = {
      {{"AC", "AC"}, {1, 0}, 4 + 9},
      {{"AC-", "A-C"}, {1, 0}, 4 - 11 - 11},                      // two gaps of one, opened apart
      {{"ACW", "A--"}, {0, 1}, 4 - 12},                           // one gap of two
      {{"A-W", "--W", "A-W"}, {1, 0, 0}, (-11 + 11) + (4 + 11)},  // a gap-gap column is skipped
      {{"AC", "AC", "AC"}, {1, 1, 1}, 0},                         // nothing across
  };
  for (const Case& c : cases) {
    const ScoreModel model(c.rows, SubstitutionMatrix::blosum62(),
                           GapCosts{10.0f, 1.0f, 3.0f, 0.5f});
    const std::vector<float> w(c.rows.size(), 1.0f);
    EXPECT_DOUBLE_EQ(splitPairScore(c.rows, w, model, c.inA), c.expected) << c.rows[0];
  }
  // Weights multiply each pair.
  const std::vector<std::string> rows = {"AC", "AC"};
  const ScoreModel model(rows, SubstitutionMatrix::blosum62(), GapCosts{});
  EXPECT_DOUBLE_EQ(splitPairScore(rows, {0.5f, 3.0f}, model, {1, 0}), 1.5 * 13);
}

// The refinement written out plainly: every split's two sides copied out without their all-gap
// columns, their profiles summed from those rows, the old path read off the columns, and the
// new rows laid out from the new path and kept where the sum-of-pairs score of all pairs rises.
// With more than `pairRows` rows on a side, only pairRows of them, evenly spread, are checked:
// the pairs across the split among the checked rows are all pairs of the checked rows less
// those within either side.
void plainRefine(std::vector<std::string>& rows, const GuideTree& tree, const std::vector<float>& w,
                 const ScoreModel& model, int rounds, std::size_t pairRows) {
  const int n = static_cast<int>(rows.size());
  for (int round = 0; round < rounds; ++round) {
    bool changed = false;
    for (const int t : refinementOrder(tree, 0)) {
      std::vector<char> below = leavesBelow(tree, t, n);
      const int under = static_cast<int>(std::count(below.begin(), below.end(), 1));
      const char mark = under <= n - under ? 1 : 0;
      std::vector<int> idA, idB;
      for (int i = 0; i < n; ++i) (below[i] == mark ? idA : idB).push_back(i);
      const std::size_t width = rows[0].size();
      const auto keep = [&](const std::vector<int>& ids, std::vector<bool>& used) {
        used.assign(width, false);
        for (const int i : ids) {
          for (std::size_t c = 0; c < width; ++c) used[c] = used[c] || rows[i][c] != '-';
        }
        std::vector<std::string> out;
        std::vector<float> weights;
        for (const int i : ids) {
          std::string r;
          for (std::size_t c = 0; c < width; ++c) {
            if (used[c]) r.push_back(rows[i][c]);
          }
          out.push_back(r);
          weights.push_back(w[i]);
        }
        return std::make_pair(out, weights);
      };
      std::vector<bool> usedA, usedB;
      const auto [rowsA, wA] = keep(idA, usedA);
      const auto [rowsB, wB] = keep(idB, usedB);
      if (rowsA[0].empty() || rowsB[0].empty()) continue;
      std::vector<Step> old;
      for (std::size_t c = 0; c < width; ++c) {
        if (usedA[c] && usedB[c])
          old.push_back(Step::kBoth);
        else if (usedA[c])
          old.push_back(Step::kAOnly);
        else if (usedB[c])
          old.push_back(Step::kBOnly);
      }
      const Profile a = fromRows(rowsA, wA, model);
      const Profile b = fromRows(rowsB, wB, model);
      const float before = pathScore(a, b, model, old);
      const Alignment fresh = alignProfiles(a, b, model);
      if (!(fresh.score > before + 1e-3f + 1e-5f * std::fabs(before))) continue;
      const auto pick = [&](const std::vector<int>& ids) {
        std::vector<int> some;
        for (std::size_t r = 0; r < std::min(ids.size(), pairRows); ++r) {
          some.push_back(ids[ids.size() <= pairRows ? r : r * ids.size() / pairRows]);
        }
        return some;
      };
      const std::vector<int> checkA = pick(idA);
      const std::vector<int> checkB = pick(idB);
      const auto across = [&]() {
        const auto score = [&](const std::vector<int>& ids) {
          std::vector<std::string> some;
          std::vector<float> weights;
          for (const int i : ids) {
            some.push_back(rows[i]);
            weights.push_back(w[i]);
          }
          return plainPairScore(some, weights, model);
        };
        std::vector<int> both = checkA;
        both.insert(both.end(), checkB.begin(), checkB.end());
        return score(both) - score(checkA) - score(checkB);
      };
      const std::vector<std::string> kept = rows;
      const double pairsBefore = across();
      const auto layOut = [&](const std::vector<int>& ids, const std::vector<std::string>& side,
                              Step skip) {
        for (std::size_t x = 0; x < ids.size(); ++x) {
          std::string r;
          std::size_t at = 0;
          for (const Step s : fresh.path) r.push_back(s == skip ? '-' : side[x][at++]);
          rows[ids[x]] = r;
        }
      };
      layOut(idA, rowsA, Step::kBOnly);
      layOut(idB, rowsB, Step::kAOnly);
      if (across() > pairsBefore + 1e-4) {
        changed = true;
      } else {
        rows = kept;
      }
    }
    if (!changed) break;
  }
}

// Random families of related rows, misaligned on purpose: the refinement, on one thread or
// several, gives exactly the plain twin's rows, which spell the sequences and have no all-gap column. Weights are small
// binary fractions, so that sums in any order are exact and both forms see the same scores.
TEST(Refinement, MatchesThePlainTwinOnRandomFamilies) {
  std::mt19937 rng(20261226);
  int accepted = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 2 + trial % 9;
    const std::string ancestor = randomRow(rng, kProtein, 12 + static_cast<int>(rng() % 20), 0);
    std::vector<std::string> sequences;
    for (int i = 0; i < n; ++i) {
      std::string q;
      for (const char c : ancestor) {
        const unsigned r = rng() % 10;
        if (r == 0) continue;                            // deleted
        q.push_back(r == 1 ? kProtein[rng() % 20] : c);  // substituted or kept
        if (r == 2) q.push_back(kProtein[rng() % 20]);   // inserted
      }
      if (trial % 7 == 3 && i == 1) q.clear();  // an empty sequence
      sequences.push_back(q);
    }
    // A poor start: the sequences padded at random places to one width.
    std::size_t width = 0;
    for (const std::string& q : sequences) width = std::max(width, q.size());
    width += 3;
    std::vector<std::string> rows;
    for (const std::string& q : sequences) {
      std::string r = q;
      while (r.size() < width)
        r.insert(r.begin() + static_cast<std::ptrdiff_t>(rng() % (r.size() + 1)), '-');
      rows.push_back(r);
    }
    // Drop the all-gap columns.
    std::vector<std::string> start(rows.size());
    for (std::size_t c = 0; c < width; ++c) {
      bool any = false;
      for (const std::string& r : rows) any = any || r[c] != '-';
      if (!any) continue;
      for (std::size_t i = 0; i < rows.size(); ++i) start[i].push_back(rows[i][c]);
    }
    std::vector<float> w;
    for (int i = 0; i < n; ++i) w.push_back(0.25f * static_cast<float>(1 + rng() % 6));
    const GuideTree tree = randomTree(rng, n);
    const ScoreModel model(sequences, SubstitutionMatrix::blosum62(),
                           GapCosts{6.0f + static_cast<float>(trial % 5), 1.0f, 4.0f, 1.0f});
    std::vector<std::string> fast = start;
    std::vector<std::string> plain = start;
    RefineOptions options;
    options.cells = 1e12;
    options.rounds = 1 + trial % 3;
    options.pairRows = trial % 2 == 0 ? 64 : 2;
    const RefineStats stats = refineAlignment(fast, tree, w, model, options);
    plainRefine(plain, tree, w, model, options.rounds, options.pairRows);
    ASSERT_EQ(fast, plain) << "trial " << trial;
    // Splits aligned at once on threads, and their work, change nothing.
    std::vector<std::string> threaded = start;
    options.threads = 4;
    options.threadedCells = 0;
    const RefineStats together = refineAlignment(threaded, tree, w, model, options);
    ASSERT_EQ(threaded, fast) << "trial " << trial;
    EXPECT_EQ(together.cells, stats.cells);
    EXPECT_EQ(together.accepted, stats.accepted);
    accepted += stats.accepted;
    EXPECT_LE(stats.rounds, options.rounds);
    for (int i = 0; i < n; ++i) EXPECT_EQ(withoutGaps(fast[i]), sequences[i]) << trial;
    for (std::size_t c = 0; c < fast[0].size(); ++c) {
      bool any = false;
      for (const std::string& r : fast) any = any || r[c] != '-';
      EXPECT_TRUE(any) << "all-gap column " << c << " in trial " << trial;
    }
  }
  EXPECT_GT(accepted, 10);  // the poor starts are mostly improved
}

// A row shifted out of place is put back; with no work allowed nothing changes; a refined
// alignment is refined no further.
TEST(Refinement, RepairsAShiftedRowWithinItsWork) {
  const std::vector<std::string> sequences = {"MKVLAAGIVW", "MKVLAAGIVW", "MKVLSAGIVW",
                                              "MKVLAAGLVW"};
  const std::vector<std::string> shifted = {"MKVLAAGIVW---", "MKVLAAGIVW---", "---MKVLSAGIVW",
                                            "MKVLAAGLVW---"};
  const std::vector<std::string> right = {"MKVLAAGIVW", "MKVLAAGIVW", "MKVLSAGIVW", "MKVLAAGLVW"};
  GuideTree tree;
  tree.nodes.resize(4);
  tree.nodes.push_back({0, 1, 0.0f});  // 4
  tree.nodes.push_back({4, 3, 0.1f});  // 5
  tree.nodes.push_back({5, 2, 0.2f});  // 6
  const std::vector<float> w(4, 1.0f);
  const ScoreModel model(sequences, SubstitutionMatrix::blosum62(),
                         GapCosts{10.0f, 1.0f, 10.0f, 1.0f});
  RefineOptions options;
  options.cells = 1e9;
  std::vector<std::string> rows = shifted;
  const RefineStats stats = refineAlignment(rows, tree, w, model, options);
  EXPECT_EQ(rows, right);
  EXPECT_GE(stats.accepted, 1);
  EXPECT_GT(stats.cells, 0);

  options.cells = 0;
  rows = shifted;
  EXPECT_EQ(refineAlignment(rows, tree, w, model, options).visited, 0);
  EXPECT_EQ(rows, shifted);

  options.cells = 1e9;
  rows = right;
  EXPECT_EQ(refineAlignment(rows, tree, w, model, options).accepted, 0);
  EXPECT_EQ(rows, right);
}

}  // namespace
}  // namespace zorvi::profile
