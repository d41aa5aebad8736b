#include "align/profile/refinement.h"

#include <algorithm>
#include <cmath>

#include "align/profile/profile_dp.h"
#include "run/thread_pool.h"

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

// Residues per column and the summed weights of each residue in each column of `rows`.
struct ColumnSums {
  std::vector<int> count;    // [column]
  std::vector<double> sums;  // [column * K + residue]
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

// The weighted sum-of-pairs score of the pairs (x, y) for x in `a`, y in `b`, over the columns
// from `from` on: a pair enters them in the state its last column before `from` left it in, and
// its score stops at the first residue pair at or after column `to`, from where on a pair scores
// whatever came before. Two alignments that agree on their first `from` columns and on their
// columns from `to` on (each its own `to`) thus differ in these scores as in the whole ones.
double pairScore(const std::vector<const std::string*>& a, const std::vector<float>& wa,
                 const std::vector<const std::string*>& b, const std::vector<float>& wb,
                 const ScoreModel& model, std::size_t from, std::size_t to, double& work) {
  const GapCosts& g = model.gaps();
  double total = 0;
  for (std::size_t ix = 0; ix < a.size(); ++ix) {
    const std::string& rx = *a[ix];
    for (std::size_t iy = 0; iy < b.size(); ++iy) {
      const std::string& ry = *b[iy];
      int state = 0;  // 0: a residue pair (or the start), 1: a gap in y, 2: a gap in x
      for (std::size_t c = from; c-- > 0;) {
        const int p = model.index(rx[c]);
        const int q = model.index(ry[c]);
        if (p < 0 && q < 0) continue;
        state = p >= 0 && q >= 0 ? 0 : (p >= 0 ? 1 : 2);
        break;
      }
      double score = 0;
      std::size_t c = from;
      for (; c < rx.size(); ++c) {
        const int p = model.index(rx[c]);
        const int q = model.index(ry[c]);
        if (p < 0 && q < 0) continue;
        if (p >= 0 && q >= 0) {
          if (c >= to) break;
          score += model.score(p, q);
          state = 0;
        } else {
          const int now = p >= 0 ? 1 : 2;
          if (state != now) score -= g.open;
          score -= g.extend;
          state = now;
        }
      }
      work += static_cast<double>(c - from);
      total += static_cast<double>(wa[ix]) * static_cast<double>(wb[iy]) * score;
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
  std::vector<const std::string*> a, b;
  std::vector<float> wa, wb;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    (inA[i] ? a : b).push_back(&rows[i]);
    (inA[i] ? wa : wb).push_back(weights[i]);
  }
  double work = 0;
  const std::size_t width = rows.empty() ? 0 : rows[0].size();
  return pairScore(a, wa, b, wb, model, 0, width, work);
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
  const auto shape = [&](const Profile& p, int boundary) {
    return 1.0f - g.openByRows * (1.0f - p.openShare(boundary));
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
      if (last != Step::kAOnly) score = score - fa * (terminal ? g.termOpen : g.open) * shape(b, j);
      score = score - fa * (terminal ? g.termExtend : g.extend);
      ++i;
    } else {
      const bool start = i == 0;
      const bool end = !start && i == n;
      const bool terminal = start ? startY : (end && g.terminalEnd);
      const float fb = factor(b, j);
      if (last != Step::kBOnly) score = score - fb * (terminal ? g.termOpen : g.open) * shape(a, i);
      score = score - fb * (terminal ? g.termExtend : g.extend);
      ++j;
    }
    last = step;
  }
  return score;
}

namespace {

// What aligning one split again gives against the current rows, and what each of its stages
// costs; the refinement decides afterwards, in the order of the edges, what of it counts. A
// split that would not fit in the work left even at the start of its batch is not aligned.
struct Trial {
  double scanCells = 0;   // reading the smaller side
  double tableCells = 0;  // the alignment table
  double pairCells = 0;   // the most the sum-of-pairs check may read
  double checked = 0;     // what it read
  bool aligned = false;   // both sides hold residues, so the split was aligned
  bool proposed = false;  // the profile score rose
  bool better = false;    // ... and the sum-of-pairs score too
  char mark = 0;          // below[i] == mark: row i is on side A
  std::vector<char> below;
  std::vector<int> columnsA, columnsB;
  std::vector<Step> path;
};

// The scratch of one thread.
struct Scratch {
  std::vector<int> stack;
  std::vector<std::size_t> small, large;
  ColumnSums side;
  std::vector<float> sumsA, sumsB;
  std::vector<Step> old;
  std::vector<std::string> laid;
};

// Row i laid out along `path` (its side's columns in `columns`, the other side's steps gaps).
void layRow(const std::string& row, bool inA, const Trial& trial, std::string& out) {
  const std::vector<int>& columns = inA ? trial.columnsA : trial.columnsB;
  const Step skip = inA ? Step::kBOnly : Step::kAOnly;
  out.assign(trial.path.size(), '-');
  std::size_t x = 0;
  for (std::size_t c = 0; c < trial.path.size(); ++c) {
    if (trial.path[c] == skip) continue;
    out[c] = row[columns[x++]];
  }
}

void alignSplit(const std::vector<std::string>& rows, const ColumnSums& whole, int t,
                const GuideTree& tree, const std::vector<float>& weights, const ScoreModel& model,
                std::size_t pairRows, double room, Trial& trial, Scratch& scratch) {
  const std::size_t n = rows.size();
  const int k = model.residueCount();
  const std::size_t width = rows[0].size();
  trial.below.assign(n, 0);
  markLeaves(tree, t, trial.below, scratch.stack);
  std::size_t under = 0;
  for (std::size_t i = 0; i < n; ++i) under += trial.below[i] != 0;
  // Side A is the smaller side, so that only its rows are read; B is the rest.
  trial.mark = under <= n - under ? 1 : 0;
  std::vector<std::size_t>& small = scratch.small;
  std::vector<std::size_t>& large = scratch.large;
  small.clear();
  large.clear();
  for (std::size_t i = 0; i < n; ++i) (trial.below[i] == trial.mark ? small : large).push_back(i);
  ColumnSums& side = scratch.side;
  side.assign(width, k);
  for (const std::size_t i : small) side.add(rows[i], weights[i], model);
  trial.scanCells = static_cast<double>(n) + static_cast<double>(small.size() + k) * width;

  trial.columnsA.clear();
  trial.columnsB.clear();
  std::vector<Step>& old = scratch.old;
  old.clear();
  for (std::size_t c = 0; c < width; ++c) {
    const bool hasA = side.count[c] > 0;
    const bool hasB = whole.count[c] - side.count[c] > 0;
    if (hasA) trial.columnsA.push_back(static_cast<int>(c));
    if (hasB) trial.columnsB.push_back(static_cast<int>(c));
    if (hasA || hasB) old.push_back(hasA ? (hasB ? Step::kBoth : Step::kAOnly) : Step::kBOnly);
  }
  if (trial.columnsA.empty() || trial.columnsB.empty()) return;
  trial.aligned = true;
  const std::size_t widthA = trial.columnsA.size();
  const std::size_t widthB = trial.columnsB.size();
  // New rows are kept only where the weighted sum-of-pairs score of the pairs across the split
  // rises, which measured closer to accuracy than the profile score alone. Large sides are
  // represented by evenly spread members, so that the check of a split near the root reads no
  // more than pairRows^2 pairs, each at most over both widths (the new one at most twice the
  // old one).
  const std::vector<std::size_t> checkA = spread(small, pairRows);
  const std::vector<std::size_t> checkB = spread(large, pairRows);
  trial.pairCells = static_cast<double>(checkA.size()) * static_cast<double>(checkB.size()) *
                    static_cast<double>(3 * width);
  // The table's cells, and the residue entries of A's columns that score each of B's columns.
  double entriesA = 0;
  for (const int c : trial.columnsA) {
    for (int r = 0; r < k; ++r) entriesA += side.sums[static_cast<std::size_t>(c) * k + r] > 0;
  }
  trial.tableCells = (static_cast<double>(widthA) + entriesA) * static_cast<double>(widthB);
  // Not even all the work left when the batch began fits it: it will be passed over.
  if (trial.scanCells + trial.tableCells + trial.pairCells > room) return;

  std::vector<float>& sumsA = scratch.sumsA;
  std::vector<float>& sumsB = scratch.sumsB;
  sumsA.assign(widthA * k, 0.0f);
  sumsB.assign(widthB * k, 0.0f);
  for (std::size_t x = 0; x < widthA; ++x) {
    const std::size_t c = static_cast<std::size_t>(trial.columnsA[x]);
    for (int r = 0; r < k; ++r) sumsA[x * k + r] = static_cast<float>(side.sums[c * k + r]);
  }
  // B's sums are the whole's less A's; what rounding leaves of a residue B lacks is dropped.
  const double floor = 1e-6 * std::max(1.0, whole.total);
  for (std::size_t x = 0; x < widthB; ++x) {
    const std::size_t c = static_cast<std::size_t>(trial.columnsB[x]);
    for (int r = 0; r < k; ++r) {
      const double v = whole.sums[c * k + r] - side.sums[c * k + r];
      sumsB[x * k + r] = v > floor ? static_cast<float>(v) : 0.0f;
    }
  }
  const Profile a(sumsA, static_cast<int>(widthA), static_cast<float>(side.total), model);
  const Profile b(sumsB, static_cast<int>(widthB), static_cast<float>(whole.total - side.total),
                  model);
  const float proposed = pathScore(a, b, model, old);
  Alignment fresh = alignLongProfiles(a, b, model);
  // The table's best is never below the old path's score; only a clear gain counts.
  trial.proposed = fresh.score > proposed + 1e-3f + 1e-5f * std::fabs(proposed);
  if (!trial.proposed) return;
  trial.path = std::move(fresh.path);

  // Both alignments share the columns of the steps their paths share at either end; only the
  // columns between, and the pairs' gaps that run on from them, can score apart.
  const std::vector<Step>& path = trial.path;
  const std::size_t wide = path.size();
  std::size_t head = 0;
  while (head < old.size() && head < wide && old[head] == path[head]) ++head;
  std::size_t tail = 0;
  while (tail < old.size() - head && tail < wide - head &&
         old[old.size() - 1 - tail] == path[wide - 1 - tail]) {
    ++tail;
  }
  // The checked rows laid out along the new path: A's first, then B's.
  std::vector<std::string>& laid = scratch.laid;
  laid.resize(checkA.size() + checkB.size());
  std::vector<const std::string*> oldA, oldB, newA, newB;
  std::vector<float> wA, wB;
  for (std::size_t x = 0; x < checkA.size(); ++x) {
    layRow(rows[checkA[x]], true, trial, laid[x]);
    oldA.push_back(&rows[checkA[x]]);
    newA.push_back(&laid[x]);
    wA.push_back(weights[checkA[x]]);
  }
  for (std::size_t y = 0; y < checkB.size(); ++y) {
    layRow(rows[checkB[y]], false, trial, laid[checkA.size() + y]);
    oldB.push_back(&rows[checkB[y]]);
    newB.push_back(&laid[checkA.size() + y]);
    wB.push_back(weights[checkB[y]]);
  }
  trial.checked = 0;
  const double before = pairScore(oldA, wA, oldB, wB, model, head, width - tail, trial.checked);
  const double after = pairScore(newA, wA, newB, wB, model, head, wide - tail, trial.checked);
  trial.better = after > before + kPairGain;
}

}  // namespace

RefineStats refineAlignment(std::vector<std::string>& rows, const GuideTree& tree,
                            const std::vector<float>& weights, const ScoreModel& model,
                            const RefineOptions& options) {
  RefineStats stats;
  const std::size_t n = rows.size();
  if (n < 2 || tree.nodes.size() != 2 * n - 1 || options.cells <= 0) return stats;
  const int k = model.residueCount();
  const std::vector<int> order = refinementOrder(tree, options.seed);
  const std::size_t pairRows = std::max<std::size_t>(options.pairRows, 1);

  ColumnSums whole;
  const auto sumRows = [&]() {
    whole.assign(rows[0].size(), k);
    for (std::size_t i = 0; i < n; ++i) whole.add(rows[i], weights[i], model);
  };
  sumRows();

  // The splits are taken one after the other, each against the rows the ones before it left.
  // With threads, the next few splits are aligned at once against the same rows; the first of
  // them whose rows are kept makes the ones after it stale, and they are aligned again. The
  // work is counted as the splits are taken, so the rows are the same for any number of
  // threads.
  // Splits of small alignments are over before the pool's threads wake: they stay on this one.
  const double width = static_cast<double>(rows[0].size());
  const bool worthThreads = width * width + static_cast<double>(n) * width >= options.threadedCells;
  const int threads = worthThreads ? std::max(1, options.threads) : 1;
  ThreadPool* pool = threads > 1 ? &sharedPool(threads) : nullptr;
  // A split's table keeps about sqrt(width) rows of width score triples and trace bytes.
  const double splitBytes = 16.0 * (std::sqrt(width) + 1.0) * (width + 1.0);
  const auto fitting =
      static_cast<std::size_t>(std::max(1.0, options.concurrentBytes / splitBytes));
  const std::size_t batch = pool ? std::min(static_cast<std::size_t>(pool->threads()), fitting) : 1;
  std::vector<Trial> trials(batch);
  // The pool may hand a task to any of its threads, so every thread has its scratch.
  std::vector<Scratch> scratch(pool ? static_cast<std::size_t>(pool->threads()) : 1);
  std::string laidRow;
  bool exhausted = false;
  for (int round = 0; round < options.rounds && !exhausted; ++round) {
    ++stats.rounds;
    const int acceptedBefore = stats.accepted;
    std::size_t next = 0;
    // Where rows are often kept, fewer splits at once waste less: after a split whose rows were
    // kept, the next batch is as long as the run of splits that led to it, and it doubles after
    // a batch that kept nothing.
    std::size_t ahead = batch;
    while (next < order.size() && !exhausted) {
      const std::size_t count = std::min(ahead, order.size() - next);
      const double room = options.cells - stats.cells;
      const auto one = [&](std::size_t e, int thread) {
        trials[e] = Trial();
        alignSplit(rows, whole, order[next + e], tree, weights, model, pairRows, room, trials[e],
                   scratch[static_cast<std::size_t>(thread)]);
      };
      if (pool && count > 1) {
        pool->run(count, one);
      } else {
        for (std::size_t e = 0; e < count; ++e) one(e, 0);
      }
      ahead = std::min(batch, 2 * ahead);
      for (std::size_t e = 0; e < count; ++e) {
        if (stats.cells >= options.cells) {
          exhausted = true;
          break;
        }
        ++next;
        Trial& trial = trials[e];
        stats.cells += trial.scanCells;
        // A split whose check might not fit in the work left is passed over.
        if (!trial.aligned || stats.cells + trial.tableCells + trial.pairCells > options.cells)
          continue;
        ++stats.visited;
        stats.cells += trial.tableCells;
        if (!trial.proposed) continue;
        stats.cells +=
            static_cast<double>(n) * static_cast<double>(trial.path.size()) + trial.checked;
        if (!trial.better) continue;
        for (std::size_t i = 0; i < n; ++i) {
          layRow(rows[i], trial.below[i] == trial.mark, trial, laidRow);
          rows[i].swap(laidRow);
        }
        ++stats.accepted;
        sumRows();
        ahead = std::min(batch, e + 1);
        break;  // the trials after this one saw the old rows
      }
    }
    if (stats.accepted == acceptedBefore) break;
  }
  return stats;
}

}  // namespace zorvi::profile
