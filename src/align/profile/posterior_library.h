#pragma once
// A pair library weighted by posterior match probabilities: every pair of sequences goes through
// the pair hidden Markov model (pair_hmm.h), which gives each residue of one sequence a few
// residues of the other it may be aligned with, each with its probability, counting every
// alignment of the pair rather than only the best one. The library of those probabilities is
// then made consistent through third sequences like the library of pairwise alignments.

#include <string>
#include <vector>

#include "align/profile/pair_hmm.h"
#include "align/profile/pair_library.h"
#include "align/profile/score_model.h"

namespace zorvi::profile {

// The posteriors of every pair x < y: pair[x * n + y], in increasing (p, q).
struct PairPosteriors {
  int n = 0;
  std::vector<std::vector<MatchPosterior>> pair;
};

// The posteriors of every pair of sequences, on up to `threads` threads (the same for any
// number). `odds` from emissionOdds. With `pairs` (their pairwise alignments) and hmm.band > 0,
// each pair sums only the band about its alignment's path, and the pairs `pairs` does not align
// (a sparse library's) are left empty.
PairPosteriors pairPosteriors(const std::vector<std::string>& sequences, const ScoreModel& model,
                              const std::vector<float>& odds, const PairHmm& hmm,
                              int threads = 1, const PairAlignments* pairs = nullptr);

// Only the posteriors of the residue pairs that the pairwise alignments align.
PairPosteriors onAlignedPairs(const PairPosteriors& posteriors, const PairAlignments& pairs);

// Gives each residue pair the pairwise alignments align its posterior as its weight (0 where
// it is below the threshold): pairs.cellWeight, for consistentLibrary.
void weighByPosteriors(PairAlignments& pairs, const PairPosteriors& posteriors);

// The library of the posteriors as they stand: (x,p)-(y,q) weighs P(x_p ~ y_q), on both sides.
PairLibrary posteriorLibrary(const PairPosteriors& posteriors, const std::vector<int>& lengths);

enum class Consistency {
  // W'(x_p, y_q) = (W(x_p, y_q) + sum over z other than x, y and k of
  //                 min(W(x_p, z_k), W(z_k, y_q))) / (n - 1)
  kMin,
  // W'(x_p, y_q) = (2 W(x_p, y_q) + sum over z other than x, y and k of
  //                 W(x_p, z_k) W(z_k, y_q)) / n: the product of the probability matrices
  // through z, the pair's own matrix counted for z = x and z = y.
  kProduct,
};

// The consistent library of `direct` (an indexed library: every residue's entries with every
// other sequence), each sum adding the direct term first and then z and k in increasing order,
// whatever the number of threads. Of the pairs of one residue with the residues of one sequence
// only those weighing at least `keep` times the heaviest of them are kept. With kMin and the
// direct library of pairwise alignments this is consistentLibrary's library.
PairLibrary transformLibrary(const PairLibrary& direct, Consistency form, float keep,
                             int threads = 1);

}  // namespace zorvi::profile
