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
// Rank 0 picks the candidate that shares the most aligned residue pairs with the others: where
// the candidates differ, the pairs most of them agree on are the likelier ones.

#include <cstdint>
#include <string>
#include <vector>

namespace zorvi {

struct CandidateSummary {
  // The columns of the residues of the sampled rows, row after row, residue after residue.
  std::vector<std::int32_t> columns;
  // One fingerprint per column of the whole alignment, in column order.
  std::vector<std::uint64_t> fingerprints;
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

// The residue pairs (residues of two different sampled rows in one column) aligned in both
// candidates, from their `columns`.
std::int64_t sharedPairs(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b);

// The candidate with the greatest sum of shared pairs with all the others; on equal sums the
// lower index. One candidate or none: 0.
int chooseCandidate(const std::vector<CandidateSummary>& candidates);

// For every column of candidate `chosen`, the number of candidates (itself included) that hold
// a column of the same residues.
std::vector<std::int32_t> columnSupport(const std::vector<CandidateSummary>& candidates,
                                        int chosen);

}  // namespace zorvi
