#include "align/column_gaps.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "run/run_state.h"

namespace zorvi {

namespace {

// Bit k of the result is set when p[k] is '-', for the `n` (at most 64) bytes at p.
std::uint64_t gapBits(const char* p, std::size_t n) {
  std::uint64_t bits = 0;
  std::size_t k = 0;
#ifdef __SSE2__
  const __m128i dash = _mm_set1_epi8('-');
  for (; k + 16 <= n; k += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const auto lanes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, dash)));
    bits |= static_cast<std::uint64_t>(lanes) << k;
  }
#endif
  for (; k < n; ++k) bits |= static_cast<std::uint64_t>(p[k] == '-') << k;
  return bits;
}

// Transposes a 64 x 64 bit matrix in place: afterwards bit i of a[j] is what bit j of a[i] was.
void transpose64(std::uint64_t a[64]) {
  std::uint64_t m = 0x00000000FFFFFFFFull;
  for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
    for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      const std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
      a[k] ^= t << j;
      a[k | j] ^= t;
    }
  }
}

}  // namespace

// The masks are built 64 rows by 64 columns at a time: each row's gaps over 64 columns form
// one word, and a bit transpose turns 64 such row words into 64 column words.
ColumnGaps::ColumnGaps() {
  RunState& s = state();
  rows_ = s.TOTAL;
  words_ = (static_cast<std::size_t>(rows_) + 63) / 64;
  const std::size_t width = rows_ > 0 ? s.aChromo[0].size() : 0;
  gaps_.assign(width, 0);
  bits_.assign(width * words_, 0);
  std::uint64_t tile[64];
  for (std::size_t block = 0; block < words_; ++block) {
    for (std::size_t from = 0; from < width; from += 64) {
      const std::size_t n = std::min<std::size_t>(64, width - from);
      for (std::size_t i = 0; i < 64; ++i) {
        const std::size_t r = block * 64 + i;
        tile[i] = r < static_cast<std::size_t>(rows_) ? gapBits(s.aChromo[r].data() + from, n) : 0;
      }
      transpose64(tile);
      for (std::size_t j = 0; j < n; ++j) {
        bits_[(from + j) * words_ + block] = tile[j];
        gaps_[from + j] += __builtin_popcountll(tile[j]);
      }
    }
  }
  for (int g : gaps_) allGap_ += g == rows_;
}

void ColumnGaps::forget(int row, std::size_t from, std::size_t to) {
  const std::string& text = state().aChromo[row];
  const std::uint64_t bit = std::uint64_t{1} << (row % 64);
  for (std::size_t c = from; c < to; ++c) {
    if (text[c] != '-') continue;
    if (gaps_[c] == rows_) --allGap_;
    --gaps_[c];
    bits_[c * words_ + static_cast<std::size_t>(row) / 64] &= ~bit;
  }
}

void ColumnGaps::count(int row, std::size_t from, std::size_t to) {
  const std::string& text = state().aChromo[row];
  const std::uint64_t bit = std::uint64_t{1} << (row % 64);
  for (std::size_t c = from; c < to; ++c) {
    if (text[c] != '-') continue;
    ++gaps_[c];
    if (gaps_[c] == rows_) ++allGap_;
    bits_[c * words_ + static_cast<std::size_t>(row) / 64] |= bit;
  }
}

void ColumnGaps::removeAllGapColumns(bool& moved) {
  RunState& s = state();
  if (allGap_ > 0) {
    moved = true;
    std::vector<std::size_t> doomed;
    doomed.reserve(allGap_);
    for (std::size_t c = 0; c < gaps_.size(); ++c) {
      if (gaps_[c] == rows_) doomed.push_back(c);
    }
    // Close the holes segment by segment: the kept stretches between deleted columns slide
    // left. The same is done to the rows and to the per-column tallies.
    auto compact = [&doomed](auto* data, std::size_t width, std::size_t unit) {
      std::size_t write = doomed[0];
      for (std::size_t d = 0; d < doomed.size(); ++d) {
        const std::size_t from = doomed[d] + 1;
        const std::size_t to = d + 1 < doomed.size() ? doomed[d + 1] : width;
        std::memmove(data + write * unit, data + from * unit, (to - from) * unit * sizeof *data);
        write += to - from;
      }
      return write;
    };
    for (int r = 0; r < rows_; ++r) {
      std::string& row = s.aChromo[r];
      row.resize(compact(row.data(), row.size(), 1));
    }
    const std::size_t kept = compact(bits_.data(), gaps_.size(), words_);
    bits_.resize(kept * words_);
    compact(gaps_.data(), gaps_.size(), 1);
    gaps_.resize(kept);
    allGap_ = 0;
  }
  s.max_MSA = rows_ > 0 ? static_cast<std::int64_t>(s.aChromo[0].size()) : 0;
}

namespace {

// out = in shifted towards higher bit numbers by `shift` (negative: towards lower), over
// `words` words; bits shifted in are clear.
void shiftInto(const std::uint64_t* in, std::size_t words, int shift, std::uint64_t* out) {
  const auto total = static_cast<std::int64_t>(words);
  const std::int64_t whole = shift >= 0 ? shift / 64 : -((-shift + 63) / 64);
  const int part = static_cast<int>(shift - whole * 64);  // 0 to 63
  for (std::int64_t w = 0; w < total; ++w) {
    const std::int64_t lo = w - whole;      // source word of the bits that land at part and up
    const std::int64_t below = lo - 1;      // source of the low `part` bits
    std::uint64_t value = 0;
    if (lo >= 0 && lo < total) value = in[lo] << part;
    if (part != 0 && below >= 0 && below < total) value |= in[below] >> (64 - part);
    out[w] = value;
  }
}

}  // namespace

void ColumnGaps::candidates(std::span<const RowTerm> terms, std::int64_t c,
                            const Pairing& pairing, std::vector<std::uint64_t>& mask) const {
  mask.assign(words_, 0);
  const int first = pairing.first < 0 ? 0 : pairing.first;
  if (first >= rows_) return;
  const int shift = pairing.first - pairing.partner;
  if (words_ == 1 && pairing.lockstep == 1 && shift >= 0 && shift < 64) {
    // Up to 64 rows: one word per column, and partner rows are a plain shift away.
    const std::uint64_t all = rows_ == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rows_) - 1;
    std::uint64_t m = all & (~std::uint64_t{0} << first);
    for (const RowTerm& term : terms) {
      std::uint64_t col = bits_[static_cast<std::size_t>(c + term.offset)];
      if (term.onPartner) col <<= shift;
      m &= term.gap ? col : ~col;
    }
    mask[0] = m;
    return;
  }
  // Start from the scanned rows first to TOTAL-1.
  for (std::size_t w = static_cast<std::size_t>(first) / 64; w < words_; ++w) {
    const int lo = std::max(first, static_cast<int>(w * 64)) - static_cast<int>(w * 64);
    const int hi = std::min(rows_, static_cast<int>(w * 64 + 64)) - static_cast<int>(w * 64);
    const std::uint64_t upToHi = hi == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hi) - 1;
    mask[w] = upToHi & (~std::uint64_t{0} << lo);
  }
  std::vector<std::uint64_t>& shifted = scratch_;
  shifted.resize(words_);
  for (const RowTerm& term : terms) {
    const std::uint64_t* col = column(static_cast<std::size_t>(c + term.offset));
    if (term.onPartner && pairing.lockstep != 1) {
      // One partner row for every scanned row: the term holds for all of them or for none.
      const int q = pairing.partner;
      const bool gapThere = (col[static_cast<std::size_t>(q) / 64] >> (q % 64)) & 1;
      if (gapThere != term.gap) {
        mask.assign(words_, 0);
        return;
      }
      continue;
    }
    const std::uint64_t* source = col;
    if (term.onPartner && shift != 0) {
      // Bit r must say what partner row r - shift holds.
      shiftInto(col, words_, shift, shifted.data());
      source = shifted.data();
    }
    for (std::size_t w = 0; w < words_; ++w) mask[w] &= term.gap ? source[w] : ~source[w];
  }
}

int ColumnGaps::nextRow(const std::vector<std::uint64_t>& mask, int from, int end) {
  if (from >= end) return end;
  std::size_t w = static_cast<std::size_t>(from) / 64;
  std::uint64_t word = mask[w] & (~std::uint64_t{0} << (from % 64));
  for (;;) {
    if (word != 0) {
      const int r = static_cast<int>(w * 64) + __builtin_ctzll(word);
      return r < end ? r : end;
    }
    if (++w >= mask.size()) return end;
    word = mask[w];
  }
}

}  // namespace zorvi
