#pragma once
// A pair hidden Markov model of two sequences: a match state that emits a residue of each, and
// two gap states that emit a residue of one against a gap, with affine gaps (a gap opens with
// probability `open` out of a match and grows with probability `extend`). Forward and backward
// over every alignment of the pair give, for every pair of positions, the probability that the
// two residues are aligned with each other: their posterior match probability.

#include <cstddef>
#include <string>
#include <vector>

#include "align/profile/score_model.h"

namespace zorvi::profile {

struct PairHmm {
  float open = 0.02f;    // match -> either gap state
  float extend = 0.6f;   // gap -> the same gap state
  float scale = 1.0f;    // times the family's lambda in the emission odds
  float threshold = 0.01f;  // posteriors below this are dropped
  // Where a pairwise alignment of the two is given: only the cells within this many columns of
  // its path are summed (0: every cell). The others hold next to nothing on related pairs.
  int band = 0;
  // With a pairwise alignment given: only the posteriors of the residue pairs it aligns are read
  // out (those that weigh its pairs), not every cell past the threshold.
  bool pathOnly = false;
};

// Residue p of one sequence against residue q of the other, with its posterior probability.
struct MatchPosterior {
  int p;
  int q;
  float prob;
};

// The odds of the match state's emissions, (K + 1) x (K + 1) for the K residue numbers of
// `model` and a last one for '-' (odds 1 against anything): exp(scale * lambda * (s(a, b) -
// offset)), where lambda solves sum over a, b of f_a f_b exp(lambda (s(a, b) - offset)) = 1 with
// f the residue frequencies of `sequences` (the scale at which the scores are log-odds).
std::vector<float> emissionOdds(const ScoreModel& model, const std::vector<std::string>& sequences,
                                float offset, float scale);

// Kept between pairs by a thread so that the tables are not made again for each.
struct PairHmmWorkspace {
  std::vector<float> forward;  // the match state's forward table, row by row
  std::vector<float> rows;     // the other states' current and previous rows
  std::vector<int> types;      // the residue types of the second sequence
  std::vector<long> powers;    // the powers of two taken out of each row
  std::vector<std::size_t> bounds;  // each row's first and last cell summed
  std::vector<std::size_t> hits;    // a row's cells that may hold a posterior past the threshold
};

// The posteriors of a against b at least hmm.threshold, in increasing (p, q); none for a '-' of
// either sequence. `odds` from emissionOdds for the model that numbers both sequences' letters.
// `aligned` (a's residue p with b's aligned[p], -1 for a gap), when given with hmm.band > 0,
// bounds the cells summed to the band about its path, and with hmm.pathOnly the posteriors to
// its pairs.
std::vector<MatchPosterior> matchPosteriors(const std::string& a, const std::string& b,
                                            const ScoreModel& model,
                                            const std::vector<float>& odds, const PairHmm& hmm,
                                            PairHmmWorkspace* workspace = nullptr,
                                            const std::vector<int>* aligned = nullptr);

}  // namespace zorvi::profile
