#include "align/profile/library_refinement.h"

#include <algorithm>
#include <cmath>

#include "align/profile/refinement.h"

namespace zorvi::profile {

namespace {

// A new alignment of a split is kept only above the old one's score by more than this share of
// it: below that a rise is rounding in the scores of the table.
constexpr double kRelativeGain = 1e-6;

double pairScore(const PairLibrary& library, const std::vector<float>& weights, int x, int p,
                 int y, int q, double threshold) {
  const double w = static_cast<double>(weights[x]) * static_cast<double>(weights[y]);
  return w * (0.5 * (static_cast<double>(library.weight(x, p, y, q)) +
                     static_cast<double>(library.weight(y, q, x, p))) -
              threshold);
}

// The residues of one column, (sequence, position), scored pair by pair.
double columnScore(const std::vector<std::pair<int, int>>& residues, const PairLibrary& library,
                   const std::vector<float>& weights, double threshold) {
  double sum = 0;
  for (std::size_t r = 0; r < residues.size(); ++r) {
    for (std::size_t s = r + 1; s < residues.size(); ++s) {
      sum += pairScore(library, weights, residues[r].first, residues[r].second,
                       residues[s].first, residues[s].second, threshold);
    }
  }
  return sum;
}

// The summed weights of the members that hold a residue in each column of g, over `total`.
std::vector<float> columnWeights(const LibraryGroup& g, const std::vector<float>& weights,
                                 float total) {
  std::vector<float> sum(static_cast<std::size_t>(g.width), 0.0f);
  for (std::size_t c = 0; c < sum.size(); ++c) {
    for (const auto& residue : g.residues[c]) sum[c] += weights[residue.first];
    sum[c] = total > 0 ? sum[c] / total : 0.0f;
  }
  return sum;
}

std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The side of `group` whose members `inA` marks (by sequence number) as inA says, its columns
// renumbered without those it leaves empty; used[c] tells whether the side holds column c.
LibraryGroup sideOf(const LibraryGroup& group, const std::vector<char>& inA, char side,
                    std::vector<char>& used) {
  const std::size_t width = static_cast<std::size_t>(group.width);
  used.assign(width, 0);
  for (std::size_t m = 0; m < group.members.size(); ++m) {
    if (inA[group.members[m]] != side) continue;
    for (const int c : group.column[m]) used[c] = 1;
  }
  std::vector<int> to(width, -1);
  LibraryGroup g;
  for (std::size_t c = 0; c < width; ++c) {
    if (used[c]) to[c] = g.width++;
  }
  g.residues.resize(static_cast<std::size_t>(g.width));
  for (std::size_t m = 0; m < group.members.size(); ++m) {
    const int x = group.members[m];
    if (inA[x] != side) continue;
    g.members.push_back(x);
    std::vector<int> col = group.column[m];
    for (std::size_t p = 0; p < col.size(); ++p) {
      col[p] = to[col[p]];
      g.residues[col[p]].emplace_back(x, static_cast<int>(p));
    }
    g.column.push_back(std::move(col));
  }
  return g;
}

std::size_t residueCount(const LibraryGroup& g) {
  std::size_t count = 0;
  for (const auto& col : g.column) count += col.size();
  return count;
}

// The score of `path` on the table (a's columns as rows, m columns of b): the sum of the cells
// of its pairs.
double pathScore(const std::vector<float>& table, int m, const std::vector<Step>& path) {
  double sum = 0;
  std::size_t i = 0;
  std::size_t j = 0;
  for (const Step s : path) {
    if (s == Step::kBoth) sum += table[i * static_cast<std::size_t>(m) + j];
    if (s != Step::kBOnly) ++i;
    if (s != Step::kAOnly) ++j;
  }
  return sum;
}

}  // namespace

double consistencyScore(const std::vector<std::string>& rows, const PairLibrary& library,
                        const std::vector<float>& weights, float threshold) {
  const std::size_t n = rows.size();
  std::size_t width = 0;
  for (const std::string& r : rows) width = std::max(width, r.size());
  std::vector<int> position(n, 0);
  std::vector<std::pair<int, int>> column;
  double sum = 0;
  for (std::size_t c = 0; c < width; ++c) {
    column.clear();
    for (std::size_t x = 0; x < n; ++x) {
      if (c < rows[x].size() && rows[x][c] != '-')
        column.emplace_back(static_cast<int>(x), position[x]++);
    }
    sum += columnScore(column, library, weights, threshold);
  }
  return sum;
}

double consistencyScore(const LibraryGroup& group, const PairLibrary& library,
                        const std::vector<float>& weights, float threshold) {
  double sum = 0;
  for (const auto& column : group.residues)
    sum += columnScore(column, library, weights, threshold);
  return sum;
}

LibraryRefineStats refineLibraryGroup(LibraryGroup& group, const GuideTree& tree,
                                      const std::vector<float>& weights,
                                      const PairLibrary& library, const LibrarySettings& gaps,
                                      const LibraryRefineOptions& options) {
  LibraryRefineStats stats;
  const int n = library.sequences();
  if (n < 3 || static_cast<int>(group.members.size()) != n || options.cells <= 0) return stats;
  std::vector<int> order = refinementOrder(tree, options.seed);
  if (options.leavesFirst) std::reverse(order.begin(), order.end());
  std::uint64_t state = options.seed ^ 0x6c62272e07bb0142ULL;

  std::vector<char> inA(static_cast<std::size_t>(n), 0);
  std::vector<int> stack;
  std::vector<char> usedA;
  std::vector<char> usedB;
  std::vector<Step> old;
  bool spent = false;
  // Aligns the split inA marks again; false once the work is spent.
  const auto split = [&]() {
    const LibraryGroup a = sideOf(group, inA, 1, usedA);
    const LibraryGroup b = sideOf(group, inA, 0, usedB);
    if (a.members.empty() || b.members.empty()) return false;
    const double cost = static_cast<double>(a.width) * static_cast<double>(b.width) +
                        static_cast<double>(residueCount(a)) * static_cast<double>(b.members.size()) +
                        static_cast<double>(residueCount(b)) * static_cast<double>(a.members.size());
    // The sum-of-pairs check reads the pairs across the split over the old and the new rows
    // (counted whether or not it runs, so that the count does not wait on the alignment).
    const double check = options.model && options.sequences
                             ? 2.0 * static_cast<double>(a.members.size()) *
                                   static_cast<double>(b.members.size()) * group.width
                             : 0.0;
    if (stats.cells + cost + check > options.cells) {
      spent = true;
      return false;
    }
    stats.cells += cost + check;
    ++stats.visited;
    old.clear();
    for (int c = 0; c < group.width; ++c) {
      old.push_back(usedA[c] && usedB[c] ? Step::kBoth : usedA[c] ? Step::kAOnly : Step::kBOnly);
    }
    // Each pair across the split is read from both of its residues' entries, so that a library
    // whose two directions differ scores the split as the consistency score counts it.
    const std::vector<float> ab = libraryScores(a, b, library, weights, options.threads);
    const std::vector<float> ba = libraryScores(b, a, library, weights, options.threads);
    std::vector<float> table(ab.size());
    const std::size_t rowsA = static_cast<std::size_t>(a.width);
    const std::size_t colsB = static_cast<std::size_t>(b.width);
    for (std::size_t i = 0; i < rowsA; ++i) {
      for (std::size_t j = 0; j < colsB; ++j)
        table[i * colsB + j] = 0.5f * (ab[i * colsB + j] + ba[j * rowsA + i]);
    }
    double wa = 0;
    double wb = 0;
    for (const int x : a.members) wa += weights[x];
    for (const int x : b.members) wb += weights[x];
    if (options.threshold != 0.0f) {
      // The table's cells are over wa wb: each weighted pair a cell aligns pays the threshold
      // at that scale.
      const std::vector<float> inA = columnWeights(a, weights, static_cast<float>(wa));
      const std::vector<float> inB = columnWeights(b, weights, static_cast<float>(wb));
      for (std::size_t i = 0; i < rowsA; ++i) {
        const float ti = options.threshold * inA[i];
        for (std::size_t j = 0; j < colsB; ++j) table[i * colsB + j] -= ti * inB[j];
      }
    }
    const Alignment fresh = alignOnScores(table, a.width, b.width, gaps);
    if (fresh.path == old) return true;
    // Judged by the pairs alone: the gap costs only steer the alignment.
    const double before = pathScore(table, b.width, old);
    const double after = pathScore(table, b.width, fresh.path);
    if (!(after > before + kRelativeGain * std::fabs(before))) return true;
    LibraryGroup joined = joinGroups(a, b, fresh.path);
    if (options.model && options.sequences) {
      // The substitution scores must agree: the weighted sum-of-pairs score (affine gaps) of
      // the pairs across the split rises too.
      const double was = splitPairScore(groupRows(*options.sequences, group), weights,
                                        *options.model, inA);
      const double now = splitPairScore(groupRows(*options.sequences, joined), weights,
                                        *options.model, inA);
      if (!(now > was + 1e-4 * std::fabs(was))) return true;
    }
    stats.gain += (after - before) * wa * wb;
    ++stats.accepted;
    group = std::move(joined);
    return true;
  };

  for (int round = 0; round < options.rounds && !spent; ++round) {
    ++stats.rounds;
    const int acceptedBefore = stats.accepted;
    for (const int t : order) {
      std::fill(inA.begin(), inA.end(), 0);
      markLeaves(tree, t, inA, stack);
      split();
      if (spent) break;
    }
    for (int r = 0; r < options.bipartitions && !spent; ++r) {
      int sideA = 0;
      for (int x = 0; x < n; ++x) {
        inA[x] = static_cast<char>(splitmix(state) & 1);
        sideA += inA[x];
      }
      if (sideA == 0 || sideA == n) continue;
      split();
    }
    if (stats.accepted == acceptedBefore) break;
  }
  return stats;
}

}  // namespace zorvi::profile
