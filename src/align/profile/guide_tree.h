#pragma once
// The guide tree of the progressive alignment: leaves 0..n-1 are the sequences, internal nodes
// follow in the order they were joined (children before parents), the root last.

#include <vector>

#include "align/profile/kmer_distance.h"

namespace zorvi::profile {

struct TreeNode {
  int left = -1;  // -1 for a leaf
  int right = -1;
  float height = 0;  // half the distance at which the node's two clusters were joined
};

struct GuideTree {
  std::vector<TreeNode> nodes;  // 2n-1 nodes for n >= 1 sequences
  int root() const { return static_cast<int>(nodes.size()) - 1; }
};

// Average-linkage clustering of the full distance matrix (row-major n x n), joined by the
// nearest-neighbour chain: O(n^2) time. Ties go to the lower cluster number.
GuideTree upgmaTree(std::vector<float> distances, int n);

// For many sequences: split the set in two around two far-apart pivots, recursively, and cluster
// the sets of at most `leafSet` members by upgmaTree. O(n log n) distances; the distance
// matrices of the sets use up to `threads` threads (the tree is the same for any number).
GuideTree bisectingTree(const std::vector<KmerSet>& kmers, int leafSet, int threads = 1);

// Sets below[s] = 1 for every leaf (sequence) s under node t, leaving the others as they are;
// `stack` is scratch space.
void markLeaves(const GuideTree& tree, int t, std::vector<char>& below, std::vector<int>& stack);

}  // namespace zorvi::profile
