#pragma once
// The plain forms of the pairwise LCS and of the evaluation, written the way the rules read:
// a full table of ints for the LCS, every pair of rows in every column for the scores. The
// micro benchmarks time them beside the fast forms and check both give the same result.

#include <cstdint>
#include <string>
#include <vector>

namespace zorvi::bench {

struct PlainPair {
  std::string row1;
  std::string row2;
  std::string lcs;
  std::int32_t length = 0;
};

// The O(nm) dynamic program over an (n + 1) x (m + 1) table of ints. Like the engine's table it
// is allocated once and reused by every pair that fits.
class PlainLcs {
 public:
  void fill(const std::string& a, const std::string& b);
  // Traceback of the last fill, with the same two sequences.
  PlainPair traceback(const std::string& a, const std::string& b) const;

 private:
  std::int32_t at(std::size_t i, std::size_t j) const { return table_[i * stride_ + j]; }
  std::vector<std::int32_t> table_;
  std::size_t stride_ = 0;
};

struct PlainScores {
  std::string consensus;
  std::vector<std::int64_t> gaps;
  float f1 = 0, f2 = 0, f3 = 0, f4 = 0, f5 = 0;
};

// Consensus marks, gap counts and the five fitness values of the first `width` columns.
PlainScores plainEvaluation(const std::vector<std::string>& rows, std::size_t width);

}  // namespace zorvi::bench
