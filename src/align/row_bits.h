#pragma once
// Scanning a bit mask over the rows (bit r of word r / 64 for row r), as the sweeps visit the
// rows a gap pattern names: the next set bit from a row on, the last one up to a row.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvi {

// The last set bit of `mask` at or before `from`, or -1 when there is none.
inline int previousRow(const std::vector<std::uint64_t>& mask, int from) {
  if (from < 0) return -1;
  std::size_t w = static_cast<std::size_t>(from) / 64;
  const int bit = from % 64;
  std::uint64_t word = mask[w] & (bit == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << bit) - 1);
  for (;;) {
    if (word != 0) return static_cast<int>(w * 64) + 63 - __builtin_clzll(word);
    if (w == 0) return -1;
    word = mask[--w];
  }
}

// The first set bit of `mask` at or after `from`, or `end` when there is none.
inline int nextRow(const std::vector<std::uint64_t>& mask, int from, int end) {
  if (from >= end) return end;
  std::size_t w = static_cast<std::size_t>(from) / 64;
  std::uint64_t word = mask[w] & (~std::uint64_t{0} << (from % 64));
  for (;;) {
    if (word != 0) {
      const int r = static_cast<int>(w * 64) + __builtin_ctzll(word);
      return r < end ? r : end;
    }
    if (++w >= mask.size()) return end;
    word = mask[w];
  }
}

}  // namespace zorvi
