#pragma once
// A plain twin of the evaluation: every pair of rows in every column, exactly as the scores are
// defined, with the totals made single-precision as the real evaluation makes them. The
// real evaluation counts letters per column instead; random alignments compare the two.

#include <cstdint>
#include <string>
#include <vector>

namespace zorvi::testing {

struct ReferenceEvaluation {
  std::string consensus;
  std::vector<std::int64_t> gaps;  // one entry per column
  float F1 = 0, F2 = 0, F3 = 0, F4 = 0, F5 = 0;
};

// Pair score of two characters of one column: +1 equal letters, -1 different letters, -2 a
// letter against '-', 0 two gaps.
int referencePairScore(char a, char b);

// Scores the first `width` columns of `rows`.
ReferenceEvaluation referenceEvaluation(const std::vector<std::string>& rows, std::size_t width);

}  // namespace zorvi::testing
