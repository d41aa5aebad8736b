#pragma once
// Counting a few chosen bytes down the rows of a tile of columns: how many rows hold each byte
// in each column. The evaluation counts an alignment of few distinct bytes (four bases and the
// gap) this way. The kernels read only the rows they are handed and write only `counts`; the
// SSE2 forms count 16 columns at a time, the scalar forms byte by byte, with the same counts.
// align/kernels/align_kernels.h chooses between them.

#include <cstddef>
#include <cstdint>

namespace zorvi {

constexpr std::size_t kKindTile = 64;  // columns of a tile
constexpr std::size_t kMaxKinds = 8;   // bytes counted at most

// counts[k][j] = the rows r < rowCount with rows[r][from + j] == kinds[k], for j < kKindTile.
// rows: the row pointers, each row at least from + kKindTile bytes long
// rowCount: rows counted, at most 255 (the counts are single bytes)
// from: the tile's first column
// kinds: the bytes counted
// kindCount: how many, 1 to kMaxKinds; any other number counts nothing and gives false
// counts: kindCount rows of kKindTile counts, written
using CountKindsKernel = bool (*)(const char* const* rows, int rowCount, std::size_t from,
                                  const std::uint8_t* kinds, std::size_t kindCount,
                                  std::uint8_t (*counts)[kKindTile]);

// The same for any number of rows and a tile of `columns` columns (16 to kKindTile):
// counts[k][j] for j < columns, as 32-bit counts.
// rows, rowCount, from, kinds, kindCount: as above, rowCount any number; each row at least
//   from + columns bytes long
// columns: the tile's width, 16 to kKindTile
// counts: kindCount rows of kKindTile counts; the first `columns` of each written
using CountKindsWideKernel = bool (*)(const char* const* rows, int rowCount, std::size_t from,
                                      std::size_t columns, const std::uint8_t* kinds,
                                      std::size_t kindCount, std::uint32_t (*counts)[kKindTile]);

bool countKindsScalar(const char* const* rows, int rowCount, std::size_t from,
                      const std::uint8_t* kinds, std::size_t kindCount,
                      std::uint8_t (*counts)[kKindTile]);
bool countKindsWideScalar(const char* const* rows, int rowCount, std::size_t from,
                          std::size_t columns, const std::uint8_t* kinds, std::size_t kindCount,
                          std::uint32_t (*counts)[kKindTile]);

#if ZORVI_SIMD && defined(__x86_64__)
bool countKindsSse2(const char* const* rows, int rowCount, std::size_t from,
                    const std::uint8_t* kinds, std::size_t kindCount,
                    std::uint8_t (*counts)[kKindTile]);
bool countKindsWideSse2(const char* const* rows, int rowCount, std::size_t from,
                        std::size_t columns, const std::uint8_t* kinds, std::size_t kindCount,
                        std::uint32_t (*counts)[kKindTile]);
#endif

}  // namespace zorvi
