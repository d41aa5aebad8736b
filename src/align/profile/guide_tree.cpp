#include "align/profile/guide_tree.h"

#include <algorithm>
#include <functional>

#include "run/thread_pool.h"

namespace zorvi::profile {

namespace {

// From this many members the distances from a pivot run on the pool.
constexpr std::size_t kMembersPerThreadedPivot = 2048;

}  // namespace

GuideTree upgmaTree(std::vector<float> d, int n) {
  GuideTree tree;
  tree.nodes.resize(static_cast<std::size_t>(n));
  if (n <= 1) return tree;
  const auto at = [&](int a, int b) -> float& { return d[static_cast<std::size_t>(a) * n + b]; };
  std::vector<int> nodeOf(static_cast<std::size_t>(n));
  std::vector<int> size(static_cast<std::size_t>(n), 1);
  std::vector<bool> active(static_cast<std::size_t>(n), true);
  for (int i = 0; i < n; ++i) nodeOf[i] = i;
  std::vector<int> chain;
  int remaining = n;
  while (remaining > 1) {
    if (chain.empty()) {
      int first = 0;
      while (!active[first]) ++first;
      chain.push_back(first);
    }
    const int a = chain.back();
    const int before = chain.size() >= 2 ? chain[chain.size() - 2] : -1;
    // The nearest active cluster; the previous chain member wins a tie, so the chain cannot
    // cycle.
    int b = before;
    float best = before >= 0 ? at(a, before) : 0.0f;
    for (int c = 0; c < n; ++c) {
      if (!active[c] || c == a) continue;
      if (b < 0 || at(a, c) < best) {
        best = at(a, c);
        b = c;
      }
    }
    if (b != before) {
      chain.push_back(b);
      continue;
    }
    chain.pop_back();
    chain.pop_back();
    // Join a and b into the lower slot.
    const int keep = std::min(a, b);
    const int drop = std::max(a, b);
    TreeNode node;
    node.left = nodeOf[keep];
    node.right = nodeOf[drop];
    node.height = std::max({best / 2, tree.nodes[node.left].height, tree.nodes[node.right].height});
    tree.nodes.push_back(node);
    const float sk = static_cast<float>(size[keep]);
    const float sd = static_cast<float>(size[drop]);
    for (int c = 0; c < n; ++c) {
      if (!active[c] || c == keep || c == drop) continue;
      const float v = (sk * at(keep, c) + sd * at(drop, c)) / (sk + sd);
      at(keep, c) = v;
      at(c, keep) = v;
    }
    active[drop] = false;
    size[keep] += size[drop];
    nodeOf[keep] = static_cast<int>(tree.nodes.size()) - 1;
    --remaining;
  }
  return tree;
}

GuideTree bisectingTree(const std::vector<KmerSet>& kmers, int leafSet, int threads) {
  const int n = static_cast<int>(kmers.size());
  GuideTree tree;
  tree.nodes.resize(static_cast<std::size_t>(n));
  if (n <= 1) return tree;
  leafSet = std::max(leafSet, 2);

  // Builds the subtree of `members` and returns its node.
  std::function<int(std::vector<int>&)> build = [&](std::vector<int>& members) -> int {
    const int count = static_cast<int>(members.size());
    if (count == 1) return members[0];
    if (count <= leafSet) {
      std::vector<KmerSet> subset;
      for (const int m : members) subset.push_back(kmers[m]);
      const GuideTree sub = upgmaTree(kmerDistanceMatrix(subset, threads), count);
      // Copy the internal nodes of the subtree, renumbered.
      std::vector<int> map(sub.nodes.size());
      for (int x = 0; x < count; ++x) map[x] = members[x];
      for (std::size_t t = count; t < sub.nodes.size(); ++t) {
        TreeNode node = sub.nodes[t];
        node.left = map[node.left];
        node.right = map[node.right];
        tree.nodes.push_back(node);
        map[t] = static_cast<int>(tree.nodes.size()) - 1;
      }
      return map.back();
    }
    // Pivots: the member farthest from the first, then the member farthest from that one.
    // The distances of all members from a pivot are independent; large sets share them out.
    const auto distancesFrom = [&](int from) {
      std::vector<float> d(members.size());
      const auto one = [&](std::size_t i, int) {
        d[i] = kmerDistance(kmers[from], kmers[members[i]]);
      };
      if (threads > 1 && members.size() >= kMembersPerThreadedPivot) {
        sharedPool(threads).run(members.size(), one);
      } else {
        for (std::size_t i = 0; i < members.size(); ++i) one(i, 0);
      }
      return d;
    };
    const auto farthest = [&](const std::vector<float>& d) {
      int best = members[0];
      float far = -1;
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (d[i] > far) {
          far = d[i];
          best = members[i];
        }
      }
      return best;
    };
    const int p1 = farthest(distancesFrom(members[0]));
    const std::vector<float> fromP1 = distancesFrom(p1);
    const int p2 = farthest(fromP1);
    const std::vector<float> fromP2 = distancesFrom(p2);
    std::vector<int> one;
    std::vector<int> two;
    std::vector<std::pair<float, int>> lean;  // how much nearer to p1 than to p2
    for (std::size_t i = 0; i < members.size(); ++i) {
      const int m = members[i];
      const float d1 = fromP1[i];
      const float d2 = fromP2[i];
      lean.emplace_back(d1 - d2, m);
      (d2 < d1 || (d2 == d1 && m == p2) ? two : one).push_back(m);
    }
    if (std::min(one.size(), two.size()) < members.size() / 8) {
      // A lopsided split (an outlier pivot, or members as near to both) would make the
      // recursion as deep as the set is large: split at the median lean instead.
      std::stable_sort(lean.begin(), lean.end(),
                       [](const auto& x, const auto& y) { return x.first < y.first; });
      one.clear();
      two.clear();
      for (std::size_t r = 0; r < lean.size(); ++r) {
        (r < lean.size() / 2 ? one : two).push_back(lean[r].second);
      }
    }
    const float spread = kmerDistance(kmers[p1], kmers[p2]);
    members.clear();
    members.shrink_to_fit();
    TreeNode node;
    node.left = build(one);
    node.right = build(two);
    node.height =
        std::max({spread / 2, tree.nodes[node.left].height, tree.nodes[node.right].height});
    tree.nodes.push_back(node);
    return static_cast<int>(tree.nodes.size()) - 1;
  };
  std::vector<int> all(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) all[i] = i;
  build(all);
  return tree;
}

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

}  // namespace zorvi::profile
