#pragma once
// Progressive alignment: the sequences joined profile by profile in the order of the guide
// tree, each join one profile against profile alignment.

#include <functional>
#include <string>
#include <vector>

#include "align/profile/guide_tree.h"
#include "align/profile/score_model.h"

namespace zorvi::profile {

// Gapped rows of one length, row i spelling sequences[i] (which may be empty) without its gaps.
// `tree` has sequences.size() leaves; weights[i] is the weight of sequence i. Joins whose inputs
// are ready run on up to `threads` threads of the process pool; the rows are the same for any
// number. `joined`, when set, is called after every join, from the thread that made it.
std::vector<std::string> alignProgressive(const std::vector<std::string>& sequences,
                                          const GuideTree& tree, const std::vector<float>& weights,
                                          const ScoreModel& model, int threads = 1,
                                          const std::function<void()>* joined = nullptr);

}  // namespace zorvi::profile
