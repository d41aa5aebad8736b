#include "align/profile/refinement.h"

#include <algorithm>
#include <cmath>

#include "align/profile/profile_dp.h"

namespace zorvi::profile {

std::vector<int> refinementOrder(const GuideTree& tree, std::uint32_t seed) {
  std::vector<int> order;
  const int root = tree.root();
  if (root < 0 || tree.nodes[root].left < 0) return order;
  std::vector<int> level = {tree.nodes[root].left};
  std::vector<int> skip = {tree.nodes[root].right};  // its children still count
  std::uint64_t state = seed;
  const auto draw = [&state]() {  // splitmix64
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  };
  while (!level.empty() || !skip.empty()) {
    if (seed != 0) {
      for (std::size_t i = level.size(); i > 1; --i) {
        std::swap(level[i - 1], level[draw() % i]);
      }
    }
    order.insert(order.end(), level.begin(), level.end());
    std::vector<int> next;
    for (const std::vector<int>* from : {&level, &skip}) {
      for (const int t : *from) {
        const TreeNode& node = tree.nodes[t];
        if (node.left < 0) continue;
        next.push_back(node.left);
        next.push_back(node.right);
      }
    }
    skip.clear();
    level = std::move(next);
  }
  return order;
}

namespace {

// The least gain in the sum-of-pairs score that keeps new rows; below it a gain is rounding.
constexpr double kPairGain = 1e-4;

// Marks the leaves below node t.
void markLeaves(const GuideTree& tree, int t, std::vector<char>& below, std::vector<int>& stack) {
  stack.assign(1, t);
  while (!stack.empty()) {
    const int u = stack.back();
    stack.pop_back();
    const TreeNode& node = tree.nodes[u];
    if (node.left < 0) {
      below[u] = 1;
    } else {
      stack.push_back(node.left);
      stack.push_back(node.right);
    }
  }
}

// Residues per column and the summed weights of each residue in each column of `rows`.
struct ColumnSums {
  std::vector<int> count;     // [column]
  std::vector<double> sums;   // [column * K + residue]
  double total = 0;

  void assign(std::size_t width, int k) {
    count.assign(width, 0);
    sums.assign(width * static_cast<std::size_t>(k), 0.0);
    total = 0;
  }
  void add(const std::string& row, float weight, const ScoreModel& model) {
    const int k = model.residueCount();
    for (std::size_t c = 0; c < row.size(); ++c) {
      const int r = model.index(row[c]);
      if (r < 0) continue;
      ++count[c];
      sums[c * k + r] += weight;
    }
    total += weight;
  }
};

}  // namespace

namespace {

// The weighted sum-of-pairs score of the pairs (x, y) for x in `a`, y in `b`.
double pairScore(const std::vector<std::string>& rows, const std::vector<float>& weights,
                 const ScoreModel& model, const std::vector<std::size_t>& a,
                 const std::vector<std::size_t>& b) {
  const GapCosts& g = model.gaps();
  double total = 0;
  for (const std::size_t x : a) {
    const std::string& rx = rows[x];
    for (const std::size_t y : b) {
      const std::string& ry = rows[y];
      double score = 0;
      int state = 0;  // 0: a residue pair, 1: a gap in y, 2: a gap in x
      for (std::size_t c = 0; c < rx.size(); ++c) {
        const int p = model.index(rx[c]);
        const int q = model.index(ry[c]);
        if (p < 0 && q < 0) continue;
        if (p >= 0 && q >= 0) {
          score += model.score(p, q);
          state = 0;
        } else {
          const int now = p >= 0 ? 1 : 2;
          if (state != now) score -= g.open;
          score -= g.extend;
          state = now;
        }
      }
      total += static_cast<double>(weights[x]) * static_cast<double>(weights[y]) * score;
    }
  }
  return total;
}

// At most `most` members of `all`, evenly spread over it (all of them when there are few).
std::vector<std::size_t> spread(const std::vector<std::size_t>& all, std::size_t most) {
  if (all.size() <= most) return all;
  std::vector<std::size_t> some;
  for (std::size_t r = 0; r < most; ++r) some.push_back(all[r * all.size() / most]);
  return some;
}

}  // namespace

double splitPairScore(const std::vector<std::string>& rows, const std::vector<float>& weights,
                      const ScoreModel& model, const std::vector<char>& inA) {
  std::vector<std::size_t> a, b;
  for (std::size_t i = 0; i < rows.size(); ++i) (inA[i] ? a : b).push_back(i);
  return pairScore(rows, weights, model, a, b);
}

float pathScore(const Profile& a, const Profile& b, const ScoreModel& model,
                const std::vector<Step>& path) {
  const GapCosts& g = model.gaps();
  const int n = a.width();
  const int m = b.width();
  const bool startX = g.terminalStart || (m == 0 && g.terminalEnd);
  const bool startY = g.terminalStart || (n == 0 && g.terminalEnd);
  const auto factor = [&](const Profile& p, int column) {
    return 1.0f - g.residueScaling * (1.0f - p.residueShare(column));
  };
  float score = 0;
  int i = 0;
  int j = 0;
  Step last = Step::kBoth;
  for (const Step step : path) {
    if (step == Step::kBoth) {
      score = score + a.columnScore(i, b, j);
      ++i;
      ++j;
    } else if (step == Step::kAOnly) {
      const bool start = j == 0;
      const bool end = !start && j == m;
      const bool terminal = start ? startX : (end && g.terminalEnd);
      const float fa = factor(a, i);
      if (last != Step::kAOnly) score = score - fa * (terminal ? g.termOpen : g.open);
      score = score - fa * (terminal ? g.termExtend : g.extend);
      ++i;
    } else {
      const bool start = i == 0;
      const bool end = !start && i == n;
      const bool terminal = start ? startY : (end && g.terminalEnd);
      const float fb = factor(b, j);
      if (last != Step::kBOnly) score = score - fb * (terminal ? g.termOpen : g.open);
      score = score - fb * (terminal ? g.termExtend : g.extend);
      ++j;
    }
    last = step;
  }
  return score;
}

RefineStats refineAlignment(std::vector<std::string>& rows, const GuideTree& tree,
                            const std::vector<float>& weights, const ScoreModel& model,
                            const RefineOptions& options) {
  RefineStats stats;
  const std::size_t n = rows.size();
  if (n < 2 || tree.nodes.size() != 2 * n - 1 || options.cells <= 0) return stats;
  const int k = model.residueCount();
  const std::vector<int> order = refinementOrder(tree, options.seed);

  ColumnSums whole;
  const auto sumRows = [&]() {
    whole.assign(rows[0].size(), k);
    for (std::size_t i = 0; i < n; ++i) whole.add(rows[i], weights[i], model);
  };
  sumRows();

  std::vector<char> below(n, 0);
  std::vector<int> stack;
  std::vector<std::size_t> small, large;
  ColumnSums side;
  std::vector<int> columnsA, columnsB;
  std::vector<float> sumsA, sumsB;
  std::vector<Step> old;
  std::vector<char> inA(n, 0);
  bool exhausted = false;
  for (int round = 0; round < options.rounds && !exhausted; ++round) {
    ++stats.rounds;
    const int acceptedBefore = stats.accepted;
    for (const int t : order) {
      if (stats.cells >= options.cells) {
        exhausted = true;
        break;
      }
      const std::size_t width = rows[0].size();
      std::fill(below.begin(), below.end(), 0);
      markLeaves(tree, t, below, stack);
      std::size_t under = 0;
      for (std::size_t i = 0; i < n; ++i) under += below[i] != 0;
      // Side A is the smaller side, so that only its rows are read; B is the rest.
      const char mark = under <= n - under ? 1 : 0;
      small.clear();
      for (std::size_t i = 0; i < n; ++i) {
        if (below[i] == mark) small.push_back(i);
      }
      side.assign(width, k);
      for (const std::size_t i : small) side.add(rows[i], weights[i], model);
      stats.cells += static_cast<double>(n) + static_cast<double>(small.size() + k) * width;

      columnsA.clear();
      columnsB.clear();
      old.clear();
      for (std::size_t c = 0; c < width; ++c) {
        const bool hasA = side.count[c] > 0;
        const bool hasB = whole.count[c] - side.count[c] > 0;
        if (hasA) columnsA.push_back(static_cast<int>(c));
        if (hasB) columnsB.push_back(static_cast<int>(c));
        if (hasA || hasB) old.push_back(hasA ? (hasB ? Step::kBoth : Step::kAOnly) : Step::kBOnly);
      }
      if (columnsA.empty() || columnsB.empty()) continue;
      // New rows are kept only where the weighted sum-of-pairs score of the pairs across the
      // split rises, which measured closer to accuracy than the profile score alone. That check
      // reads every such pair over both widths (at most twice the old one); a split whose check
      // does not fit in the work left is passed over.
      // Large sides are represented by evenly spread members, so that the check of a split near
      // the root costs no more than about options.pairRows^2 pairs.
      large.clear();
      for (std::size_t i = 0; i < n; ++i) {
        if (below[i] != mark) large.push_back(i);
      }
      const std::vector<std::size_t> checkA = spread(small, options.pairRows);
      const std::vector<std::size_t> checkB = spread(large, options.pairRows);
      const double pairCells = static_cast<double>(checkA.size()) * static_cast<double>(checkB.size()) *
                               static_cast<double>(3 * width);
      const double tableCells = static_cast<double>(columnsA.size()) * static_cast<double>(columnsB.size());
      if (stats.cells + tableCells + pairCells > options.cells) continue;
      const double totalA = side.total;
      const double totalB = whole.total - side.total;
      sumsA.assign(columnsA.size() * k, 0.0f);
      sumsB.assign(columnsB.size() * k, 0.0f);
      for (std::size_t x = 0; x < columnsA.size(); ++x) {
        for (int r = 0; r < k; ++r) sumsA[x * k + r] = static_cast<float>(side.sums[columnsA[x] * k + r]);
      }
      // B's sums are the whole's less A's; what rounding leaves of a residue B lacks is dropped.
      const double floor = 1e-6 * std::max(1.0, whole.total);
      for (std::size_t x = 0; x < columnsB.size(); ++x) {
        const std::size_t c = static_cast<std::size_t>(columnsB[x]);
        for (int r = 0; r < k; ++r) {
          const double v = whole.sums[c * k + r] - side.sums[c * k + r];
          sumsB[x * k + r] = v > floor ? static_cast<float>(v) : 0.0f;
        }
      }
      const Profile a(sumsA, static_cast<int>(columnsA.size()), static_cast<float>(totalA), model);
      const Profile b(sumsB, static_cast<int>(columnsB.size()), static_cast<float>(totalB), model);
      const float before = pathScore(a, b, model, old);
      const Alignment fresh = alignProfiles(a, b, model);
      ++stats.visited;
      stats.cells += tableCells;
      // The table's best is never below the old path's score; only a clear gain counts.
      if (!(fresh.score > before + 1e-3f + 1e-5f * std::fabs(before))) continue;
      stats.cells += pairCells + 2.0 * static_cast<double>(n) * static_cast<double>(fresh.path.size());
      for (std::size_t i = 0; i < n; ++i) inA[i] = below[i] == mark;
      const double oldPairs = pairScore(rows, weights, model, checkA, checkB);
      std::vector<std::string> kept = rows;
      const std::size_t wide = fresh.path.size();
      for (std::size_t i = 0; i < n; ++i) {
        const std::vector<int>& columns = inA[i] ? columnsA : columnsB;
        const Step skip = inA[i] ? Step::kBOnly : Step::kAOnly;
        std::string row(wide, '-');
        std::size_t x = 0;
        for (std::size_t c = 0; c < wide; ++c) {
          if (fresh.path[c] == skip) continue;
          row[c] = rows[i][columns[x++]];
        }
        rows[i] = std::move(row);
      }
      if (!(pairScore(rows, weights, model, checkA, checkB) > oldPairs + kPairGain)) {
        rows = std::move(kept);
        continue;
      }
      ++stats.accepted;
      sumRows();
    }
    if (stats.accepted == acceptedBefore) break;
  }
  return stats;
}

}  // namespace zorvi::profile
