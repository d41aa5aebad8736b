// Bit scanning over row masks, against a bit-by-bit reading: at word edges (bits 0, 63, 64),
// with `end` inside a word, and on masks with no bit set.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "align/row_bits.h"

namespace zorvi {
namespace {

bool isSet(const std::vector<std::uint64_t>& mask, int r) { return (mask[r / 64] >> (r % 64)) & 1; }

TEST(RowBits, NextAndPreviousFindTheNearestSetBit) {
  const std::vector<std::vector<std::uint64_t>> masks = {
      {0, 0, 0},
      {1, 0, 0},
      {std::uint64_t{1} << 63, 1, 0},
      {0, 0, std::uint64_t{1} << 63},
      {0x8000000000000001u, 0x10, 0xff00},
      {~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0}},
  };
  for (std::size_t m = 0; m < masks.size(); ++m) {
    const auto& mask = masks[m];
    const int rows = static_cast<int>(mask.size()) * 64;
    for (const int end : {rows, rows - 1, 65, 64, 1, 0}) {
      for (int from = 0; from <= rows; ++from) {
        int want = end;
        for (int r = from; r < end; ++r) {
          if (isSet(mask, r)) {
            want = r;
            break;
          }
        }
        ASSERT_EQ(nextRow(mask, from, end), want)
            << "mask " << m << " from " << from << " end " << end;
      }
    }
    for (int from = -2; from < rows; ++from) {
      int want = -1;
      for (int r = from; r >= 0; --r) {
        if (isSet(mask, r)) {
          want = r;
          break;
        }
      }
      ASSERT_EQ(previousRow(mask, from), want) << "mask " << m << " from " << from;
    }
  }
}

}  // namespace
}  // namespace zorvi
