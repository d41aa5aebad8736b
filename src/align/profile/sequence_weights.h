#pragma once
// Sequence weights from the guide tree, so that a cluster of near-copies does not outvote the
// rest of a profile: each branch's length is shared equally among the leaves below it, and a
// leaf's weight is the sum along its path to the root (mean weight 1).

#include <vector>

#include "align/profile/guide_tree.h"

namespace zorvi::profile {

std::vector<float> sequenceWeights(const GuideTree& tree, int leaves);

}  // namespace zorvi::profile
