#pragma once
// Refinement of a finished alignment along its guide tree: each edge of the tree splits the rows
// in two; both sides keep their own columns (all-gap columns dropped), are aligned again profile
// against profile, and the new alignment of the two sides replaces the old one where it scores
// higher. A split is aligned again only where the profile alignment scores the new path above
// the old one (the weighted mean substitution score of the residue pairs across the split, less
// the affine gap costs of the path), and the new rows are kept only where the weighted
// sum-of-pairs score of the pairs of rows across the split rises too (of a spread sample of the
// rows of a large side); pairs within a side, which the split does not change, enter neither.

#include <cstdint>
#include <string>
#include <vector>

#include "align/profile/guide_tree.h"
#include "align/profile/profile.h"
#include "align/profile/score_model.h"

namespace zorvi::profile {

struct RefineOptions {
  // The work allowed, in table cells: each edge costs the cells of its alignment table, the
  // bytes of the rows it reads and writes, and the row pairs x width its sum-of-pairs check
  // reads. A count, not a clock, so that the result does not
  // depend on the machine or on the number of threads.
  double cells = 0;
  // Passes over the edges at most; a pass that changes nothing ends the refinement.
  int rounds = 4;
  // 0: the edges from the root down, nearer the root first; otherwise the edges of each depth
  // in an order drawn from this seed.
  std::uint32_t seed = 0;
  // The sum-of-pairs check of a split reads the pairs of at most this many rows of each side,
  // evenly spread over the side.
  std::size_t pairRows = 128;
  // Threads of the process pool that align the next splits at once, when the alignment has at
  // least threadedCells cells per split (width^2 + rows x width); the rows are the same for any
  // number.
  int threads = 1;
  double threadedCells = 131072;
  // The splits aligned at once hold at most about this many bytes of tables together: each
  // long split keeps sqrt(width) rows of its table, so on long sequences fewer run at once.
  double concurrentBytes = 128.0 * 1024 * 1024;
};

struct RefineStats {
  int visited = 0;   // edges aligned again
  int accepted = 0;  // ... whose new alignment was kept
  int rounds = 0;    // passes begun
  double cells = 0;  // work spent
};

// The edges refineAlignment visits in one pass, as the nodes below them: every split of the
// rows once (the root's right child splits them as its left one does), level by level from the
// root down; with a seed other than 0 the edges of each level are shuffled by a generator of
// their own, which draws nothing from the process's random stream.
std::vector<int> refinementOrder(const GuideTree& tree, std::uint32_t seed);

// The score alignProfiles gives `path` as an alignment of a (rows) against b (columns), added up
// in the order of its recurrences, so that the path it returns scores exactly its score.
float pathScore(const Profile& a, const Profile& b, const ScoreModel& model,
                const std::vector<Step>& path);

// The weighted sum-of-pairs score of the pairs of rows across a split (row i on side A when
// inA[i], weighing weights[i]): a residue pair scores its substitution, a residue against a gap
// costs the extension and each run of them in a pair the opening more (inner costs at the ends
// too); columns that are gaps in both rows of a pair are skipped.
double splitPairScore(const std::vector<std::string>& rows, const std::vector<float>& weights,
                      const ScoreModel& model, const std::vector<char>& inA);

// Refines `rows` (one width, no all-gap column; leaf i of `tree` is row i, weighing weights[i])
// within the work of `options`. The rows keep spelling their sequences and no column becomes
// all gaps.
RefineStats refineAlignment(std::vector<std::string>& rows, const GuideTree& tree,
                            const std::vector<float>& weights, const ScoreModel& model,
                            const RefineOptions& options);

}  // namespace zorvi::profile
