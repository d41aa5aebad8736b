#include "align/column_hole.h"

#include <algorithm>
#include <cstring>

namespace zorvi {

// The kept stretches between deleted columns slide left, segment by segment, in each store.
void ColumnHole::remove(std::span<const ColumnStore> stores, std::span<const std::size_t> doomed) {
  if (doomed.empty()) return;
  for (const ColumnStore& store : stores) {
    const std::size_t unit = store.perColumn;
    std::size_t write = doomed[0];
    for (std::size_t d = 0; d < doomed.size(); ++d) {
      const std::size_t from = doomed[d] + 1;
      const std::size_t to = d + 1 < doomed.size() ? doomed[d + 1] : at_;
      std::memmove(store.data + write * unit, store.data + from * unit, (to - from) * unit);
      write += to - from;
    }
  }
  at_ -= doomed.size();
  size_ += doomed.size();
  width_ -= doomed.size();
}

void ColumnHole::moveTo(std::span<const ColumnStore> stores, std::size_t to) {
  to = std::min(to, width_);
  if (size_ != 0 && to != at_) {
    for (const ColumnStore& store : stores) {
      const std::size_t unit = store.perColumn;
      if (to > at_) {
        // Columns at_ .. to come from behind the hole to before it.
        std::memmove(store.data + at_ * unit, store.data + (at_ + size_) * unit, (to - at_) * unit);
      } else {
        std::memmove(store.data + (to + size_) * unit, store.data + to * unit, (at_ - to) * unit);
      }
    }
  }
  at_ = to;
}

void ColumnHole::close(std::span<const ColumnStore> stores) {
  moveTo(stores, width_);
  size_ = 0;
}

}  // namespace zorvi
