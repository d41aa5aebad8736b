#pragma once
// Fast pairwise distances from shared k-mer counts: 1 - (shared k-mers) / (k-mers of the
// shorter sequence), 0 for equal k-mer contents, 1 when nothing is shared.

#include <cstdint>
#include <string>
#include <vector>

#include "align/profile/score_model.h"

namespace zorvi::profile {

// The sorted k-mer codes of a sequence ('-' skipped), k chosen by the caller.
using KmerSet = std::vector<std::uint32_t>;

// The k-mer length for an alphabet: 3 for protein, 6 for DNA.
int kmerLength(Alphabet alphabet);

KmerSet kmerSet(const std::string& sequence, const ScoreModel& model, int k);

// The distance of two k-mer sets (1 when either is empty, 0 when both are).
float kmerDistance(const KmerSet& a, const KmerSet& b);

// All pairwise distances (row-major n x n), equal to kmerDistance of every pair: each row is
// counted once into a table of codes that the other sets look up. The rows are shared by up to
// `threads` threads of the process pool; the matrix is the same for any number.
std::vector<float> kmerDistanceMatrix(const std::vector<KmerSet>& sets, int threads = 1);

}  // namespace zorvi::profile
