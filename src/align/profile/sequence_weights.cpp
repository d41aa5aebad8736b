#include "align/profile/sequence_weights.h"

namespace zorvi::profile {

std::vector<float> sequenceWeights(const GuideTree& tree, int leaves) {
  std::vector<float> weight(static_cast<std::size_t>(leaves), 1.0f);
  if (leaves <= 1) return weight;
  const std::size_t count = tree.nodes.size();
  std::vector<int> parent(count, -1);
  std::vector<int> below(count, 0);
  for (std::size_t t = 0; t < count; ++t) {
    const TreeNode& node = tree.nodes[t];
    if (node.left < 0) {
      below[t] = 1;
      continue;
    }
    parent[node.left] = static_cast<int>(t);
    parent[node.right] = static_cast<int>(t);
    below[t] = below[node.left] + below[node.right];
  }
  // Children come before parents, so a sweep from the root down sums each path once.
  std::vector<float> path(count, 0.0f);
  for (std::size_t t = count; t-- > 0;) {
    if (parent[t] < 0) continue;
    const float branch = tree.nodes[parent[t]].height - tree.nodes[t].height;
    path[t] = path[parent[t]] + branch / static_cast<float>(below[t]);
  }
  double sum = 0;
  for (int i = 0; i < leaves; ++i) sum += path[i];
  // Identical sequences give no branch lengths: then every sequence weighs the same. A small
  // floor keeps a sequence on a zero-length branch from vanishing from its profiles.
  const double mean = sum / leaves;
  for (int i = 0; i < leaves; ++i) {
    weight[i] = mean > 0 ? static_cast<float>((path[i] + 0.1 * mean) / (1.1 * mean)) : 1.0f;
  }
  return weight;
}

}  // namespace zorvi::profile
