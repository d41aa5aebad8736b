#pragma once
// The rows of an alignment in one buffer, row r at r * stride: a single allocation that rows grow
// into block by block, without a heap block (and its own pages) per row.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvi::exporting {

class RowStore {
 public:
  // `rows` empty rows with room for `columns` columns each before the buffer must move.
  void reset(std::size_t rows, std::size_t columns);
  // Makes room for `columns` columns in every row, keeping what the rows hold.
  void reserve(std::size_t columns);
  // The start of row r, writable up to the reserved columns.
  char* at(std::size_t r) { return cells_.get() + r * stride_; }
  // Sets the width that row() shows (at most the reserved columns).
  void setWidth(std::size_t width) { width_ = width; }
  // Replaces the contents by these rows, all of one length.
  void assign(const std::vector<std::string>& rows);

  std::size_t rows() const { return rows_; }
  std::size_t width() const { return width_; }
  // Row r, `width()` bytes (empty when the store holds no rows).
  std::string_view row(std::size_t r) const {
    return r < rows_ ? std::string_view(cells_.get() + r * stride_, width_) : std::string_view();
  }

 private:
  std::unique_ptr<char[]> cells_;
  std::size_t rows_ = 0, stride_ = 0, width_ = 0;
};

}  // namespace zorvi::exporting
