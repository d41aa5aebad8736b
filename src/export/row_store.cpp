// The row buffer. Filling it block by block writes to every row in turn, so a large alignment
// touches thousands of pages per block; huge pages, where the system offers them on request,
// keep that from being one TLB miss per row line.

#include "export/row_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace zorvi::exporting {

namespace {

std::unique_ptr<char[]> allocate(std::size_t bytes) {
  auto cells = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(bytes, 1));
#ifdef MADV_HUGEPAGE
  // Only the whole huge pages inside the buffer, and before any of it is touched.
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(cells.get());
  const std::uintptr_t from = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t to = (begin + bytes) & ~(kHuge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
  return cells;
}

}  // namespace

void RowStore::reset(std::size_t rows, std::size_t columns) {
  if (rows > 0 && columns > SIZE_MAX / rows) throw std::bad_alloc();
  rows_ = rows;
  stride_ = columns;
  width_ = 0;
  cells_ = allocate(rows * columns);
}

void RowStore::reserve(std::size_t columns) {
  if (columns <= stride_) return;
  const std::size_t stride = std::max(columns, stride_ * 2);
  if (rows_ > 0 && stride > SIZE_MAX / rows_) throw std::bad_alloc();
  std::unique_ptr<char[]> cells = allocate(rows_ * stride);
  for (std::size_t r = 0; r < rows_; ++r) {
    std::memcpy(cells.get() + r * stride, cells_.get() + r * stride_, width_);
  }
  cells_ = std::move(cells);
  stride_ = stride;
}

void RowStore::assign(const std::vector<std::string>& rows) {
  reset(rows.size(), rows.empty() ? 0 : rows[0].size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::memcpy(at(r), rows[r].data(), std::min(rows[r].size(), stride_));
  }
  width_ = stride_;
}

}  // namespace zorvi::exporting
