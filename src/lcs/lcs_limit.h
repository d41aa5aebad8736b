#pragma once
// The largest LCS table the engine will take on. The table stores one bit per cell; the limit
// keeps it, and so the memory of the LCS stage, within what a workstation can hold.

#include <cstdint>
#include <string>
#include <vector>

namespace zorvi {

// At most 2^35 cells (4 GiB of table) for any pair of the progressive LCS.
inline constexpr std::uint64_t kMaxLcsCells = std::uint64_t{1} << 35;

// An upper bound on the cells of the largest pair that the progressive LCS of these sequences
// can meet, on any rank. Without '-' in the input that is the product of the two longest
// lengths; every '-' of the input can lengthen a derived string by one, so those are added.
std::uint64_t largestPairCells(const std::vector<int>& lengths, std::uint64_t dashCount);

// The message for input beyond the limit.
std::string lcsLimitMessage();

}  // namespace zorvi
