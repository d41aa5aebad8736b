// The joins run bottom-up and keep only profiles and the join paths; the rows are laid out once
// at the end, top-down, by composing each node's column map with its parent's. Copying the
// rows at every join instead would cost rows x width per join, which deep guide trees of many
// sequences make quadratic.

#include "align/profile/progressive.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <utility>

#include "align/profile/join_schedule.h"
#include "align/profile/profile.h"
#include "align/profile/profile_dp.h"
#include "run/thread_pool.h"

namespace zorvi::profile {

namespace {

// Joins running at once may hold at most about this many bytes of alignment tables between
// them (one join always runs, whatever its size), so that many threads on long profiles do not
// multiply the memory of the start.
constexpr double kTableBytesInFlight = 48.0 * (1 << 20);

// Below this many residues in all the joins run on the calling thread.
constexpr std::size_t kResiduesPerThreadedJoin = 4096;

// The bytes the alignment of profiles of widths n and m keeps (see alignProfiles).
double tableBytes(int n, int m) {
  const double cols = m + 1.0;
  const double cells = (n + 1.0) * cols;
  const double rowBytes = 3.0 * sizeof(float) * cols;
  if (cells <= static_cast<double>(kFullTableCells)) return cells + 2 * rowBytes;
  const double block = std::ceil(std::sqrt(static_cast<double>(n)));
  return block * cols + (n / block + 2) * rowBytes;
}

// The joins, bottom-up: each inner node's join path into `paths`; returns the root's width.
int joinAlong(const std::vector<std::string>& sequences, const GuideTree& tree,
              const std::vector<float>& weights, const ScoreModel& model, int threads,
              const std::function<void()>* joined, std::vector<std::vector<Step>>& paths) {
  const std::size_t n = sequences.size();
  const std::size_t count = tree.nodes.size();
  std::vector<std::unique_ptr<Profile>> profiles(count);
  // A leaf's profile is made when its parent joins it, so that only the profiles of the
  // open joins are held at one time. Each node is joined once, and only its join touches the
  // profiles of its children.
  const auto profileOf = [&](int t) -> const Profile& {
    if (!profiles[t]) profiles[t] = std::make_unique<Profile>(sequences[t], weights[t], model);
    return *profiles[t];
  };
  const auto widthOf = [&](int t) {
    // A leaf's profile has a column for every byte of its row.
    return profiles[t] ? profiles[t]->width() : static_cast<int>(sequences[t].size());
  };
  const auto join = [&](std::size_t t) {
    const TreeNode& node = tree.nodes[t];
    const Profile& a = profileOf(node.left);
    const Profile& b = profileOf(node.right);
    std::vector<Step>& path = paths[t];
    if (a.width() == 0) {
      path.assign(static_cast<std::size_t>(b.width()), Step::kBOnly);
    } else if (b.width() == 0) {
      path.assign(static_cast<std::size_t>(a.width()), Step::kAOnly);
    } else {
      path = alignLongProfiles(a, b, model).path;
    }
    profiles[t] = std::make_unique<Profile>(a, b, path);
    profiles[node.left].reset();
    profiles[node.right].reset();
    if (joined != nullptr) (*joined)();
  };
  if (count == 1) profileOf(0);
  std::size_t residues = 0;
  for (const std::string& q : sequences) residues += q.size();
  const int workers =
      threads > 1 && count > n + 1 && residues >= kResiduesPerThreadedJoin ? threads : 1;
  if (workers > 1) {
    JoinSchedule schedule(tree, n, kTableBytesInFlight);
    const auto cost = [&](int t) {
      return tableBytes(widthOf(tree.nodes[t].left), widthOf(tree.nodes[t].right));
    };
    ThreadPool& pool = sharedPool(workers);
    const auto joinNode = [&](int t) { join(static_cast<std::size_t>(t)); };
    pool.run(static_cast<std::size_t>(pool.threads()),
             [&](std::size_t, int) { schedule.work(cost, joinNode); });
  } else {
    for (std::size_t t = n; t < count; ++t) join(t);
  }
  return profiles[count - 1]->width();
}

// Composes the join paths from the root down: columnOf[t][k] becomes the final column of column
// k of node t. Parents come after children, so a sweep from the root down has every parent's
// map before its children need it. A leaf is handed to `leaf` with its map, which it may keep;
// the inner nodes' maps and the paths are let go as they are used.
template <class Leaf>
void composeMaps(const GuideTree& tree, int width, std::vector<std::vector<Step>>& paths,
                 std::vector<std::vector<int>>& columnOf, const Leaf& leaf) {
  const std::size_t count = tree.nodes.size();
  columnOf.assign(count, std::vector<int>());
  columnOf[count - 1].resize(static_cast<std::size_t>(width));
  for (int c = 0; c < width; ++c) columnOf[count - 1][c] = c;
  for (std::size_t t = count; t-- > 0;) {
    const TreeNode& node = tree.nodes[t];
    std::vector<int>& map = columnOf[t];
    if (node.left < 0) {
      leaf(t, map);
      continue;
    }
    std::vector<int>& left = columnOf[node.left];
    std::vector<int>& right = columnOf[node.right];
    const std::vector<Step>& path = paths[t];
    for (std::size_t c = 0; c < path.size(); ++c) {
      if (path[c] != Step::kBOnly) left.push_back(map[c]);
      if (path[c] != Step::kAOnly) right.push_back(map[c]);
    }
    paths[t] = std::vector<Step>();
    map = std::vector<int>();
  }
}

}  // namespace

std::vector<std::string> alignProgressive(const std::vector<std::string>& sequences,
                                          const GuideTree& tree, const std::vector<float>& weights,
                                          const ScoreModel& model, int threads,
                                          const std::function<void()>* joined, double sparseShare) {
  const std::size_t n = sequences.size();
  if (n == 0) return {};
  const std::size_t count = tree.nodes.size();
  std::vector<std::vector<Step>> paths(count);
  const int width = joinAlong(sequences, tree, weights, model, threads, joined, paths);

  std::vector<std::vector<int>> columnOf;
  std::vector<std::string> rows(n);
  const bool pack = sparseShare > 0;
  composeMaps(tree, width, paths, columnOf, [&](std::size_t t, std::vector<int>& map) {
    // Packed columns are known only once every leaf's map is: the leaves keep their maps.
    if (pack) return;
    std::string row(static_cast<std::size_t>(width), '-');
    const std::string& q = sequences[t];
    for (std::size_t k = 0; k < q.size(); ++k) row[map[k]] = q[k];
    rows[t] = std::move(row);
    map = std::vector<int>();
  });
  if (!pack) return rows;

  columnOf.resize(n);  // the leaves' maps
  const std::size_t packed =
      static_cast<std::size_t>(packSparseColumns(columnOf, width, sparseShare));
  for (std::size_t i = 0; i < n; ++i) {
    std::string row(packed, '-');
    const std::string& q = sequences[i];
    for (std::size_t k = 0; k < q.size(); ++k) row[static_cast<std::size_t>(columnOf[i][k])] = q[k];
    rows[i] = std::move(row);
    columnOf[i] = std::vector<int>();
  }
  return rows;
}

int alignProgressiveColumns(const std::vector<std::string>& sequences, const GuideTree& tree,
                            const std::vector<float>& weights, const ScoreModel& model,
                            int threads, const std::function<void()>* joined, double sparseShare,
                            std::vector<std::vector<int>>& columns) {
  const std::size_t n = sequences.size();
  columns.clear();
  if (n == 0) return 0;
  std::vector<std::vector<Step>> paths(tree.nodes.size());
  int width = joinAlong(sequences, tree, weights, model, threads, joined, paths);
  composeMaps(tree, width, paths, columns, [](std::size_t, std::vector<int>&) {});
  columns.resize(n);  // the leaves' maps
  if (sparseShare > 0) width = packSparseColumns(columns, width, sparseShare);
  return width;
}

int packSparseColumns(std::vector<std::vector<int>>& maps, int width, double sparseShare) {
  const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
  std::vector<int> held(w, 0);
  for (const std::vector<int>& map : maps) {
    for (const int c : map) ++held[static_cast<std::size_t>(c)];
  }
  // stretch[c]: a kept column is a stretch of its own, neighbouring sparse columns share one.
  const double least = sparseShare * static_cast<double>(maps.size());
  std::vector<int> stretch(w);
  int last = -1;
  bool sparse = false;
  for (std::size_t c = 0; c < w; ++c) {
    const bool kept = static_cast<double>(held[c]) >= least;
    if (kept || !sparse) ++last;
    sparse = !kept;
    stretch[c] = last;
  }
  held = std::vector<int>();
  // The most bytes one row holds in each stretch (a row's columns rise, so its bytes of one
  // stretch come one after another).
  std::vector<int> first(static_cast<std::size_t>(last) + 2, 0);
  for (const std::vector<int>& map : maps) {
    for (std::size_t k = 0; k < map.size();) {
      const int s = stretch[static_cast<std::size_t>(map[k])];
      std::size_t e = k;
      while (e < map.size() && stretch[static_cast<std::size_t>(map[e])] == s) ++e;
      int& most = first[static_cast<std::size_t>(s) + 1];
      most = std::max(most, static_cast<int>(e - k));
      k = e;
    }
  }
  for (std::size_t s = 1; s < first.size(); ++s) first[s] += first[s - 1];
  for (std::vector<int>& map : maps) {
    for (std::size_t k = 0; k < map.size();) {
      const int s = stretch[static_cast<std::size_t>(map[k])];
      int at = first[static_cast<std::size_t>(s)];
      for (; k < map.size() && stretch[static_cast<std::size_t>(map[k])] == s; ++k) map[k] = at++;
    }
  }
  return first.back();
}

}  // namespace zorvi::profile
