#pragma once
// The consensus of the ranks' candidate alignments in the accurate mode: a pair library of the
// residue pairs the candidates align, each weighing the share of candidates that align it, and
// a progressive alignment on that library. Where the candidates disagree, the consensus takes
// what most of them say, column piece by column piece, instead of all of one candidate.
//
// A candidate is given by its summary's columns (candidate_choice.h) while they hold every row:
// the column of every residue, row after row.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "align/profile/pair_library.h"
#include "align/substitution.h"
#include "evolve/candidate_choice.h"

namespace zorvi {

// The library of the candidates: residues x_p and y_q of two different rows weigh the sum of
// `weights[c]` over the candidates c that put them in one column. `columns[c]` holds candidate
// c's column of every residue, row after row; `lengths` the residues of each row. None when it
// would hold more than `maxEntries` entries (a pair is an entry of each of its two residues):
// candidates that disagree everywhere multiply them by their number, so the building stops as
// soon as they pass. Whether they pass does not depend on the threads.
std::optional<profile::PairLibrary> candidateLibrary(
    const std::vector<const std::vector<std::int32_t>*>& columns, const std::vector<int>& lengths,
    const std::vector<float>& weights, std::int64_t maxEntries, int threads = 1);

// Whether the consensus of `candidates` is cheap enough to build: every candidate holds the
// columns of all `lengths.size()` rows, and the family holds at most `maxPairs` residue pairs
// (residues x other rows).
bool consensusFits(const std::vector<CandidateSummary>& candidates, const std::vector<int>& lengths,
                   std::int64_t maxPairs);

// The bound on the family's size, residues x (rows - 1), and on the library's entries (about 12
// bytes each): candidates that agree give a residue at most one partner in every other row, so
// their library holds at most the family's residue pairs in entries; each disagreement adds to
// them, up to the number of candidates times as many.
constexpr std::int64_t kConsensusPairs = std::int64_t{12} << 20;
constexpr std::int64_t kConsensusEntries = 2 * kConsensusPairs;

// The consensus rows of `candidates` (all of which must fit, see consensusFits), `letters` the
// residues of each row in order: every candidate weighs the same, the guide tree is built from
// the identities of the pairs the library aligns, the joins score columns by the library (no
// gap costs). The rows are the same for any number of threads. No rows when the library would
// hold more than kConsensusEntries entries.
std::vector<std::string> consensusAlignment(const std::vector<CandidateSummary>& candidates,
                                            const std::vector<std::string>& letters,
                                            int threads = 1);

// The consensus of `candidates` with its summary (its objective taken like the candidates'
// own), when it fits and then is taken after the candidates by lastIsChosen: it places first,
// or shares the first place while agreeing with the candidates more than those it shares it
// with (a consensus that copies a candidate leaves that candidate its place); none otherwise.
struct Consensus {
  std::vector<std::string> rows;
  CandidateSummary summary;
};
std::optional<Consensus> betterConsensus(const std::vector<CandidateSummary>& candidates,
                                         const std::vector<std::string>& letters, Alphabet alphabet,
                                         int threads = 1);

}  // namespace zorvi
