#pragma once
// Refinement of an alignment made by a pair library, with the library itself as the objective.
// Each edge of the guide tree splits the members in two; both sides keep their own columns
// (columns that are all gaps on a side are dropped), are aligned again profile against profile
// on the library's column scores (as the progressive joins score them), and the new alignment
// of the two sides is kept only where the consistency score rises: the sum over the residue
// pairs aligned together of their library weight, weighted by the two sequences' weights.
// Pairs within a side keep their columns, so only the pairs across the split can change it.

#include <cstdint>
#include <string>
#include <vector>

#include "align/profile/guide_tree.h"
#include "align/profile/library_join.h"
#include "align/profile/pair_library.h"
#include "align/profile/score_model.h"

namespace zorvi::profile {

struct LibraryRefineOptions {
  // The work allowed, counted in cells, never in seconds: each split costs the cells of its
  // alignment table plus its residues times the members of the other side (the library entries
  // that score the table), and with the sum-of-pairs check below twice its pairs across times
  // the width. A split that would overrun the work ends the refinement.
  double cells = 0;
  // Passes over the edges at most; a pass that keeps nothing ends the refinement.
  int rounds = 1;
  // The order of the edges in a pass: from the root down (false) or from the leaves up (true),
  // level by level; with a seed other than 0 the edges of each level are shuffled by a
  // generator of the refinement's own.
  bool leavesFirst = false;
  std::uint32_t seed = 0;
  // Splits into two random halves tried after the edges of each pass, drawn from a generator
  // of the refinement's own (seeded by `seed`); the process's random stream is never drawn.
  int bipartitions = 0;
  // Where both are given, a new alignment is kept only where the weighted sum-of-pairs score
  // of the pairs across the split (splitPairScore: substitution scores and affine gaps of
  // `model`, rows of `sequences`) rises too.
  const ScoreModel* model = nullptr;
  const std::vector<std::string>* sequences = nullptr;
  // Threads that score the rows of a split's table; the result is the same for any number.
  int threads = 1;
  // Each residue pair aligned across a split scores its library weight less this, weighted as
  // the weight is (w_x w_y); both the new alignment of the split and the check that keeps it
  // take it, so that weak pairs no longer raise the score by being packed into columns.
  float threshold = 0.0f;
};

struct LibraryRefineStats {
  int visited = 0;    // splits aligned again
  int accepted = 0;   // ... whose new alignment was kept
  int rounds = 0;     // passes begun
  double cells = 0;   // work spent
  double gain = 0;    // rise of the consistency score (consistencyScore's units)
};

// The consistency score of rows (one width; a '-' is a gap, any other byte the next residue of
// its sequence): the sum over columns and pairs of rows x < y that both hold a residue there of
// w_x w_y ((W(x_p, y_q) + W(y_q, x_p)) / 2 - threshold). The plain form, pair by pair: for
// checking and for small alignments.
double consistencyScore(const std::vector<std::string>& rows, const PairLibrary& library,
                        const std::vector<float>& weights, float threshold = 0.0f);

// The same of a group (the weights by sequence number).
double consistencyScore(const LibraryGroup& group, const PairLibrary& library,
                        const std::vector<float>& weights, float threshold = 0.0f);

// Refines `group` (every sequence of `tree` a member, no column empty) within the work of
// `options`: the library's joins' gap costs in `gaps`. The members keep their residues in
// order, no column becomes empty, and the consistency score (less options.threshold a weighted
// pair) never falls.
LibraryRefineStats refineLibraryGroup(LibraryGroup& group, const GuideTree& tree,
                                      const std::vector<float>& weights,
                                      const PairLibrary& library, const LibrarySettings& gaps,
                                      const LibraryRefineOptions& options);

}  // namespace zorvi::profile
