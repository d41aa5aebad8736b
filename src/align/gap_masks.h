#pragma once
// Per column, a bit mask over the rows of where the gaps are (bit r of word r / 64 set when row
// r holds '-'), so that a sweep can find the pairs of rows whose gap pattern holds at a column
// without visiting every pair (pattern_search.h reads them). It touches only its own words; its
// owner (ColumnGaps) tells it of every change of a gap and moves its columns through the hole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "align/column_hole.h"

namespace zorvi {

class GapMasks final : public HoleFollower {
 public:
  // No gaps yet in `width` columns of `rows` rows.
  void reset(int rows, std::size_t width);

  // The rows, and the mask words of a column: (rows + 63) / 64.
  int rows() const { return rows_; }
  std::size_t words() const { return words_; }

  // The words of column c.
  const std::uint64_t* column(std::size_t c) const { return &bits_[c * words_]; }
  // Whether row `row` holds a gap in column c.
  bool gapAt(int row, std::size_t c) const {
    return (column(c)[static_cast<std::size_t>(row) / 64] >> (row % 64)) & 1;
  }
  // The one word of column c when every row fits in one.
  std::uint64_t onlyWord(std::size_t c) const { return bits_[c]; }

  // Row `row` now holds a gap (gap) or a letter in column c.
  void set(int row, std::size_t c, bool gap) {
    const std::uint64_t bit = std::uint64_t{1} << (row % 64);
    std::uint64_t& word = bits_[c * words_ + static_cast<std::size_t>(row) / 64];
    word = gap ? word | bit : word & ~bit;
  }

  // Building: column c read off its bytes (row r at bytes[r]; whole words, the bits past the last
  // row cleared). Returns the gaps it found.
  int readColumn(std::size_t c, const char* bytes);

  void columnStores(std::vector<ColumnStore>& out) override;
  void forgetColumns(std::span<const std::size_t>) override {}
  void cutColumns(std::size_t width) override { bits_.resize(width * words_); }

 private:
  std::vector<std::uint64_t> bits_;  // words_ words per column
  std::size_t words_ = 0;
  int rows_ = 0;
};

}  // namespace zorvi
