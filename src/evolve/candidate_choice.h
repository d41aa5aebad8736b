#pragma once
// The choice among the ranks' candidate alignments in the accurate mode, and the confidence of
// the chosen one's columns.
//
// Every rank aligns the same sequences, so a residue is named by its row and its place in the
// sequence, and a candidate is described by where its residues stand:
// - for a sample of the rows (all of them when they are few), the column of every residue, from
//   which the residue pairs that two candidates both align are counted;
// - for every column, a fingerprint of the set of residues it holds (a sum of one 64-bit mix per
//   residue), so that "the same column" in two candidates is one comparison of numbers.
// - its weighted sum-of-pairs over a fixed sample of row pairs: substitution scores for the
//   letters aligned, affine costs for the gaps, none for the gaps before a row's first letter or
//   after its last (where members are fragments or have extensions of their own).
// Rank 0 ranks the candidates by both, the weighted sum-of-pairs and the agreement with the
// others (the residue pairs it shares with them): each is a noisy measure of accuracy, and on
// the tuning families their sum of places chose better than either alone, which now and then
// picked a candidate far below rank 0's.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "align/substitution.h"

namespace zorvi {

struct CandidateSummary {
  // The columns of the residues of the sampled rows, row after row, residue after residue.
  std::vector<std::int32_t> columns;
  // One fingerprint per column of the whole alignment, in column order.
  std::vector<std::uint64_t> fingerprints;
  // The weighted sum-of-pairs over the sampled row pairs (pairObjective).
  double objective = 0;
};

// The rows whose residues the choice compares, in increasing order: every row while the
// residues of all of them stay within `residueBudget`, otherwise every k-th row from row 0, with
// k the smallest stride that keeps the sample within the budget. Every rank comes to the same
// rows from the same lengths.
std::vector<int> sampledRows(const std::vector<int>& lengths, std::int64_t residueBudget);

// The residue budget of the sample the ranks send: 4 MB of columns a candidate.
constexpr std::int64_t kSampleResidues = std::int64_t{1} << 20;

// The mix of one residue (row, place in its sequence) that column fingerprints add up.
std::uint64_t residueMix(int row, std::int64_t place);

// The summary of an alignment: its rows are the first `total` of `rows` (all of one length; rows
// after them, such as a consensus row, are not looked at), `sample` the rows from sampledRows.
CandidateSummary summarize(const std::vector<std::string>& rows, int total,
                           const std::vector<int>& sample);

// The row pairs the weighted sum-of-pairs is taken over: every pair (r < s) while there are at
// most `count` of them, otherwise `count` pairs of distinct rows picked by a hash of their
// number (not by the process's random generator, whose draws the operators own).
std::vector<std::pair<int, int>> objectivePairs(int rows, int count);
constexpr int kObjectivePairs = 1000;

// Gap costs of the weighted sum-of-pairs: per gap opened and per gap position.
struct ObjectiveGaps {
  double open;
  double extend;
};
ObjectiveGaps objectiveGaps(Alphabet alphabet);

// The weighted sum-of-pairs of `rows` over `pairs` (each pair of rows read as a pairwise
// alignment without their common gap columns): `matrix` for two letters, open + extend x length
// for a run of gaps in one row against letters of the other, nothing for the gaps outside a
// row's first and last letter.
double pairObjective(const std::vector<std::string>& rows,
                     const std::vector<std::pair<int, int>>& pairs,
                     const SubstitutionMatrix& matrix, ObjectiveGaps gaps);

// The residue pairs (residues of two different sampled rows in one column) aligned in both
// candidates, from their `columns`.
std::int64_t sharedPairs(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b);

// The candidate with the best place: the number of candidates with a greater objective plus the
// number with a greater agreement (sum of shared pairs with all the others). Of equal places the
// greater objective, then the lower index. One candidate or none: 0.
int chooseCandidate(const std::vector<CandidateSummary>& candidates);

// Whether the last of `candidates` (a consensus of the others) is taken: when chooseCandidate
// picks it, and also when it shares the best place with candidates that each agree less with
// the rest than it does. A consensus that only copies a candidate agrees exactly as much as that
// candidate, so the candidate keeps its place.
bool lastIsChosen(const std::vector<CandidateSummary>& candidates);

// For every column of candidate `chosen`, the number of candidates (itself included) that hold
// a column of the same residues.
std::vector<std::int32_t> columnSupport(const std::vector<CandidateSummary>& candidates,
                                        int chosen);

}  // namespace zorvi
