#pragma once
// The plain form of the pairwise LCS, written the way the rules read: a full table of ints,
// allocated once so that the timing compares the computations, not the allocations. The micro
// benchmarks time it beside the engine and check both give the same result. (The plain form of
// the evaluation is the one the tests use.)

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

}  // namespace zorvi::bench
