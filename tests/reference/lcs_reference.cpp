/*
 * Aligns two byte strings along a longest common subsequence and reduces a whole set of strings to
 * one common backbone. The pairwise step fills a full table, walks back from its last corner and
 * reverses the rows it collected. The backbone step aligns one chosen string with each of the
 * others and carries the resulting subsequences into the next round.
 */
#include "reference/lcs_reference.h"

#include <algorithm>

namespace zorvi::testing {

ReferencePair referencePairwise(const std::string& a, const std::string& b) {
  const int n = static_cast<int>(a.size());
  const int m = static_cast<int>(b.size());
  std::vector<int> table(static_cast<std::size_t>(n + 1) * (m + 1), 0);
  auto M = [&](int i, int j) -> int& { return table[static_cast<std::size_t>(i) * (m + 1) + j]; };
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) {
      M(i, j) = a[i - 1] == b[j - 1] ? M(i - 1, j - 1) + 1 : std::max(M(i, j - 1), M(i - 1, j));
    }
  }

  ReferencePair result;
  result.tableLcs = M(n, m);
  int i = n;
  int j = m;
  while (i > 0 || j > 0) {
    if (i == 0) {
      result.row1 += '-';
      result.row2 += b[--j];
    } else if (j == 0) {
      result.row1 += a[--i];
      result.row2 += '-';
    } else if (a[i - 1] == b[j - 1]) {
      result.row1 += a[--i];
      result.row2 += b[--j];
    } else if (M(i - 1, j) >= M(i, j - 1)) {
      // Ties come here, so the first string gives its letter: AB against BA ends as -AB over BA-,
      // with A in common.
      result.row1 += a[--i];
      result.row2 += '-';
    } else {
      result.row1 += '-';
      result.row2 += b[--j];
    }
    ++result.length;
  }
  std::reverse(result.row1.begin(), result.row1.end());
  std::reverse(result.row2.begin(), result.row2.end());
  for (int k = 0; k < result.length; ++k) {
    if (result.row1[k] == result.row2[k]) result.lcs += result.row1[k];
  }
  return result;
}

ReferenceBackbone referenceBackbone(std::vector<std::string> sequences, int rank) {
  ReferenceBackbone result;
  int count = static_cast<int>(sequences.size());
  while (count > 1) {
    // The pick is taken anew as the count falls: rank 5 over four strings starts from index 1,
    // then 2, then 1.
    const int start = rank % count;
    std::vector<std::string> reduced;
    for (int j = 0; j < count; ++j) {
      if (j == start) continue;
      const std::uint64_t cells =
          static_cast<std::uint64_t>(sequences[start].size()) * sequences[j].size();
      result.largestPairCells = std::max(result.largestPairCells, cells);
      reduced.push_back(referencePairwise(sequences[start], sequences[j]).lcs);
    }
    sequences = reduced;
    --count;
  }
  if (!sequences.empty()) result.lcs = sequences[0];
  return result;
}

}  // namespace zorvi::testing
