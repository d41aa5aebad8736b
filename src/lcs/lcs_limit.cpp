/*
 * Finds the two longest lengths in one pass and multiplies them, each raised by the dash count,
 * into a bound that saturates.
 */
#include "lcs/lcs_limit.h"

#include <algorithm>

namespace zorvi {

std::uint64_t largestPairCells(const std::vector<int>& lengths, std::uint64_t dashCount) {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  for (int length : lengths) {
    const auto l = static_cast<std::uint64_t>(std::max(length, 0));
    // A repeat of the longest length falls to the second test: 7, 9, 9 leaves 9 and 9.
    if (l > first) {
      second = first;
      first = l;
    } else if (l > second) {
      second = l;
    }
  }
  // Saturate instead of overflowing: anything that large is beyond the limit anyway.
  if (dashCount > UINT64_MAX / 2) return UINT64_MAX;
  const std::uint64_t a = first + dashCount;
  const std::uint64_t b = second + dashCount;
  // Division detects the overflow before the product wraps; the zero test keeps it defined.
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

std::string lcsLimitMessage() {
  return "SEQUENCES TOO LONG: THE LCS TABLE OF THE TWO LONGEST WOULD EXCEED " +
         std::to_string(kMaxLcsCells) + " CELLS (4 GIB) !!!";
}

}  // namespace zorvi
