/*
 * Builds the per-column gap masks: reset clears them for a given shape, readColumn then fills one
 * column.
 */
#include "align/gap_masks.h"

#include "align/kernels/byte_masks.h"

namespace zorvi {

void GapMasks::reset(int rows, std::size_t width) {
  rows_ = rows;
  words_ = (static_cast<std::size_t>(rows) + 63) / 64;
  bits_.assign(width * words_, 0);
}

int GapMasks::readColumn(std::size_t c, const char* bytes) {
  const std::size_t tail = static_cast<std::size_t>(rows_) % 64;
  // With 70 rows the tail is 6 and the mask 0x3F; with 64 the tail is 0, where the shifted form
  // would give 0 and drop every row.
  const std::uint64_t lastWord = tail == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << tail) - 1;
  int gaps = 0;
  for (std::size_t w = 0; w < words_; ++w) {
    std::uint64_t word = gapBits(bytes + w * 64, 64);
    if (w + 1 == words_) word &= lastWord;  // the bytes after the last row are padding
    bits_[c * words_ + w] = word;
    gaps += __builtin_popcountll(word);
  }
  return gaps;
}

void GapMasks::columnStores(std::vector<ColumnStore>& out) {
  out.push_back({reinterpret_cast<char*>(bits_.data()), words_ * sizeof bits_[0]});
}

}  // namespace zorvi
