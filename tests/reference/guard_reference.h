#pragma once
// The plain twin of the accurate mode's move guard: the substitution-matrix sum-of-pairs of the
// moved row against every other row over every column, before and after a candidate move, and
// the move kept only when it does not fall. It plugs into the plain operator twins as their move
// filter; the whole score, recomputed pair by pair, checks the results.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "align/substitution.h"
#include "reference/operator_reference.h"

namespace zorvi::testing {

// Every pair of rows in every column: the matrix score of two letters, the guard's gap cost for
// a letter against a gap, 0 for two gaps.
std::int64_t plainMatrixScore(const std::vector<std::string>& rows, const SubstitutionMatrix& m);

// The matrix of the alphabet of the rows' letters.
const SubstitutionMatrix& matrixOf(const std::vector<std::string>& rows);

// Makes the plain operators on `a` keep a move only where the score does not fall.
void guardPlain(PlainAlignment& a);

// Puts `a` into a fresh run state in the accurate mode, with its sequences in seq.
void guardedToState(const PlainAlignment& a);

// Related rows of one width: a base sequence with substitutions (DNA, protein, or protein
// letters that score alike), its gaps placed differently in each row, and now and then a column
// of gaps in every row.
std::vector<std::string> randomRelatedRows(std::mt19937& rng, int minRows, int maxRows);

}  // namespace zorvi::testing
