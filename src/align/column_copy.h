#pragma once
// A column-major copy of the alignment rows, so that the letter tests of a sweep and the
// evaluation, which visit the rows of one column in turn, read neighbouring bytes instead of one
// cache line of every row. Column c holds kPad gaps, then the byte of row 0, 1, ..., then gaps
// up to a multiple of 64 rows, so that reads of 16 or 64 rows at a time, a few rows before or
// past the ends, stay inside the column. It touches only its own bytes; its owner (ColumnGaps)
// writes every changed byte into it and moves its columns through the hole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "align/column_hole.h"

namespace zorvi {

class ColumnCopy final : public HoleFollower {
 public:
  static constexpr std::size_t kPad = 16;

  // `width` columns of `rows` rows, all gaps until copied.
  void reset(int rows, std::size_t width);
  // Copies columns [from, from + n) of `text` (rows 0 to rows-1) in. Stretches of 64 columns
  // keep the written part of the copy in cache while the rows are read in order.
  void copyStretch(const std::vector<std::string>& text, std::size_t from, std::size_t n);

  // Column c: row r at [r].
  const char* columnBytes(std::int64_t c) const {
    return bytes_.data() + static_cast<std::size_t>(c) * stride_ + kPad;
  }
  // The byte of row `row` in column c; the bytes of the next columns lie stride() apart.
  char at(int row, std::int64_t c) const {
    return bytes_[static_cast<std::size_t>(c) * stride_ + kPad + static_cast<std::size_t>(row)];
  }
  char* cell(int row, std::size_t c) {
    return bytes_.data() + c * stride_ + kPad + static_cast<std::size_t>(row);
  }
  std::size_t stride() const { return stride_; }

  void columnStores(std::vector<ColumnStore>& out) override;
  void forgetColumns(std::span<const std::size_t>) override {}
  void cutColumns(std::size_t width) override { bytes_.resize(width * stride_); }

 private:
  std::vector<char> bytes_;  // stride_ bytes per column
  std::size_t stride_ = 0;
  int rows_ = 0;
};

}  // namespace zorvi
