/*
 * Turns row text into column runs: reset gap-fills the buffer, then copyStretch calls fill
 * separate column ranges in any order.
 */
#include "align/column_copy.h"

namespace zorvi {

void ColumnCopy::reset(int rows, std::size_t width) {
  rows_ = rows;
  // For 300 rows this gives 16 + 320 = 336 bytes per column.
  stride_ = kPad + (static_cast<std::size_t>(rows) + 63) / 64 * 64;
  bytes_.assign(width * stride_, '-');
}

void ColumnCopy::copyStretch(const std::vector<std::string>& text, std::size_t from,
                             std::size_t n) {
  for (int r = 0; r < rows_; ++r) {
    const char* in = text[static_cast<std::size_t>(r)].data() + from;
    char* out = bytes_.data() + from * stride_ + kPad + static_cast<std::size_t>(r);
    for (std::size_t j = 0; j < n; ++j) out[j * stride_] = in[j];
  }
}

void ColumnCopy::columnStores(std::vector<ColumnStore>& out) {
  // The raw pointer goes stale if a later reset reallocates bytes_.
  out.push_back({bytes_.data(), stride_});
}

}  // namespace zorvi
