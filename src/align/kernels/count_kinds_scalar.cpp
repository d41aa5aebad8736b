// The scalar forms of the byte counts (align/kernels/count_kinds.h): one byte at a time.

#include <algorithm>

#include "align/kernels/count_kinds.h"

namespace zorvi {

bool countKindsScalar(const char* const* rows, int rowCount, std::size_t from,
                      const std::uint8_t* kinds, std::size_t kindCount,
                      std::uint8_t (*counts)[kKindTile]) {
  // The check comes before the clearing, so a refused call leaves counts untouched.
  if (kindCount < 1 || kindCount > kMaxKinds) return false;
  for (std::size_t k = 0; k < kindCount; ++k) std::fill_n(counts[k], kKindTile, std::uint8_t{0});
  for (int r = 0; r < rowCount; ++r) {
    // Read as unsigned, a byte of 0x80 or more can equal its kind; a negative char never would.
    const auto* row = reinterpret_cast<const unsigned char*>(rows[r]) + from;
    for (std::size_t j = 0; j < kKindTile; ++j) {
      // Each comparison adds 0 or 1, so a 256th match would wrap the one-byte count to 0.
      for (std::size_t k = 0; k < kindCount; ++k) counts[k][j] += row[j] == kinds[k];
    }
  }
  return true;
}

bool countKindsWideScalar(const char* const* rows, int rowCount, std::size_t from,
                          std::size_t columns, const std::uint8_t* kinds, std::size_t kindCount,
                          std::uint32_t (*counts)[kKindTile]) {
  if (kindCount < 1 || kindCount > kMaxKinds) return false;
  // The full tile width is cleared, so with 20 columns the counts at 20 to 63 are left at zero.
  for (std::size_t k = 0; k < kindCount; ++k) std::fill_n(counts[k], kKindTile, 0u);
  for (int r = 0; r < rowCount; ++r) {
    const auto* row = reinterpret_cast<const unsigned char*>(rows[r]) + from;
    for (std::size_t j = 0; j < columns; ++j) {
      for (std::size_t k = 0; k < kindCount; ++k) counts[k][j] += row[j] == kinds[k];
    }
  }
  return true;
}

}  // namespace zorvi
