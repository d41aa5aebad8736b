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
// With `sparseShare` above 0 the joined columns are packed (packSparseColumns) before the rows
// are laid out, so that the rows are laid out at the narrower width only.
std::vector<std::string> alignProgressive(const std::vector<std::string>& sequences,
                                          const GuideTree& tree, const std::vector<float>& weights,
                                          const ScoreModel& model, int threads = 1,
                                          const std::function<void()>* joined = nullptr,
                                          double sparseShare = 0);

// The alignment alignProgressive lays out, as its rows' column maps instead: columns[i][k] is
// the column of byte k of sequences[i] (rising), packed as there when sparseShare is above 0.
// Returns the width.
int alignProgressiveColumns(const std::vector<std::string>& sequences, const GuideTree& tree,
                            const std::vector<float>& weights, const ScoreModel& model,
                            int threads, const std::function<void()>* joined, double sparseShare,
                            std::vector<std::vector<int>>& columns);

// Packs the sparse columns of an alignment given by its rows' column maps (maps[i][k]: the
// column of byte k of row i, rising; every column of the `width` holds a byte of some row).
// Columns that at least sparseShare x rows rows hold stay as they are; each stretch of the
// others between them gets as many columns as the most bytes one row holds in the stretch, and
// every row's bytes of the stretch stand in its first columns, in order. A large family's
// joins give nearly every member's insertion columns of its own; packed, the insertions of
// different members at one place stand side by side. The maps are rewritten; returns the new
// width.
int packSparseColumns(std::vector<std::vector<int>>& maps, int width, double sparseShare);

}  // namespace zorvi::profile
