#pragma once
// The plain twin of the LCS engine: a full dynamic-programming table of ints, traced back with
// the engine's case order, and the progressive reduction built on it. Slow and obvious on
// purpose, so the fast engine can be compared with it on any input.

#include <cstdint>
#include <string>
#include <vector>

namespace zorvi::testing {

struct ReferencePair {
  std::string row1;  // the first string with its inserted gaps
  std::string row2;  // the second string with its inserted gaps
  int length = 0;    // columns of the alignment
  std::string lcs;   // the bytes of the columns whose two bytes are equal
  int tableLcs = 0;  // M(n, m), the length of a longest common subsequence
};

// Aligns `a` (table rows) with `b` (table columns).
ReferencePair referencePairwise(const std::string& a, const std::string& b);

struct ReferenceBackbone {
  std::string lcs;                     // the backbone
  std::uint64_t largestPairCells = 0;  // the largest n * m of any pair the reduction met
};

// The progressive LCS of `sequences` as the rank `rank` computes it.
ReferenceBackbone referenceBackbone(std::vector<std::string> sequences, int rank);

}  // namespace zorvi::testing
