#include "align/column_gaps.h"

#include <algorithm>
#include <cstring>

#include "align/kernels/byte_masks.h"
#include "run/run_state.h"
#include "run/thread_pool.h"

namespace zorvi {

// From this many cells on the copy below is shared among the threads of the run; each stretch of
// columns writes only its own part, so the copy is the same for any number.
constexpr std::size_t kCellsPerThreadedCopy = std::size_t{1} << 22;

// With many rows, the rows are copied into column-major order 64 columns at a time, so that the
// row reads are sequential and the written stretch of the copy stays in cache; the gap masks of
// a column are then read off its bytes 64 rows at a time. With few rows the masks come straight
// from the rows.
ColumnGaps::ColumnGaps() {
  RunState& s = state();
  rows_ = s.TOTAL;
  rowText_ = &s.aChromo;
  words_ = (static_cast<std::size_t>(rows_) + 63) / 64;
  mirrored_ = rows_ >= kMirrorRows;
  stride_ = mirrored_ ? kPad + words_ * 64 : 0;
  const std::size_t width = rows_ > 0 ? s.aChromo[0].size() : 0;
  hole_ = ColumnHole(width);
  gaps_.assign(width, 0);
  bits_.assign(width * words_, 0);
  if (!mirrored_) {
    for (int r = 0; r < rows_; ++r) {
      const std::string& row = s.aChromo[r];
      const std::uint64_t bit = std::uint64_t{1} << (r % 64);
      const std::size_t word = static_cast<std::size_t>(r) / 64;
      for (std::size_t c = 0; c < width; ++c) {
        if (row[c] != '-') continue;
        bits_[c * words_ + word] |= bit;
        ++gaps_[c];
      }
    }
    noteAllGapColumns();
    return;
  }
  rowLetters_.resize(static_cast<std::size_t>(rows_));
  bytes_.assign(width * stride_, '-');
  const std::size_t tail = static_cast<std::size_t>(rows_) % 64;
  const std::uint64_t lastWord = tail == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << tail) - 1;
  // Stretch k of 64 columns: its bytes, masks and gap counts, which no other stretch writes.
  const auto stretch = [&](std::size_t k, int) {
    const std::size_t from = k * 64;
    const std::size_t n = std::min<std::size_t>(64, width - from);
    for (int r = 0; r < rows_; ++r) {
      const char* in = s.aChromo[r].data() + from;
      char* out = bytes_.data() + from * stride_ + kPad + static_cast<std::size_t>(r);
      for (std::size_t j = 0; j < n; ++j) out[j * stride_] = in[j];
    }
    for (std::size_t c = from; c < from + n; ++c) {
      const char* bytes = bytes_.data() + c * stride_ + kPad;
      for (std::size_t w = 0; w < words_; ++w) {
        std::uint64_t word = gapBits(bytes + w * 64, 64);
        if (w + 1 == words_) word &= lastWord;  // the bytes after the last row are padding
        bits_[c * words_ + w] = word;
        gaps_[c] += __builtin_popcountll(word);
      }
    }
  };
  const auto letters = [&](std::size_t r, int) {
    const std::string& row = s.aChromo[r];
    rowLetters_[r] = static_cast<std::int64_t>(width) -
                     std::count(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(width), '-');
  };
  const std::size_t stretches = (width + 63) / 64;
  const std::size_t cells = width * static_cast<std::size_t>(rows_);
  if (s.threads > 1 && stretches > 1 && cells >= kCellsPerThreadedCopy) {
    ThreadPool& pool = sharedPool(s.threads);
    pool.run(stretches, stretch);
    pool.run(static_cast<std::size_t>(rows_), letters);
  } else {
    for (std::size_t k = 0; k < stretches; ++k) stretch(k, 0);
    for (std::size_t r = 0; r < static_cast<std::size_t>(rows_); ++r) letters(r, 0);
  }
  noteAllGapColumns();
}

void ColumnGaps::noteAllGapColumns() {
  for (std::size_t c = 0; c < gaps_.size(); ++c) {
    if (gaps_[c] != rows_) continue;
    ++allGap_;
    allGapFrom_ = std::min(allGapFrom_, c);
    allGapTo_ = c + 1;
  }
}

// Row `row` now holds `now` where it held `was` (they differ) in column c.
void ColumnGaps::replaced(int row, std::size_t c, char was, char now) {
  if (mirrored_) bytes_[c * stride_ + kPad + static_cast<std::size_t>(row)] = now;
  if ((was == '-') != (now == '-')) gapChanged(row, c, now == '-');
}

// Row `row` now holds a gap in column c where it held a letter (gap), or the other way round.
void ColumnGaps::gapChanged(int row, std::size_t c, bool gap) {
  const std::uint64_t bit = std::uint64_t{1} << (row % 64);
  const std::size_t word = static_cast<std::size_t>(row) / 64;
  if (mirrored_) rowLetters_[static_cast<std::size_t>(row)] += gap ? -1 : 1;
  if (gap) {
    ++gaps_[c];
    if (gaps_[c] == rows_) {
      ++allGap_;
      allGapFrom_ = std::min(allGapFrom_, c);
      allGapTo_ = std::max(allGapTo_, c + 1);
    }
    bits_[c * words_ + word] |= bit;
  } else {
    if (gaps_[c] == rows_) --allGap_;
    --gaps_[c];
    bits_[c * words_ + word] &= ~bit;
  }
}

// Without the column-major copy only the gap state of a column matters, and a shift changes it
// in a few columns of the window: the gap masks of the window before and after, taken 16 bytes
// at a time, name them, so that the tallies are touched there only and the bytes are moved
// without a test per byte.
void ColumnGaps::shiftLeft(std::string& text, int row, std::size_t c, int len, int shift) {
  char* w = text.data() + c;
  if (kByteMaskVectors && !mirrored_ && len <= 16 && shift < len && c + 16 <= text.size()) {
    const std::uint32_t dashes = dashMask16(w);
    const std::uint32_t window = (std::uint32_t{1} << len) - 1;
    const std::uint32_t before = dashes & window;
    const std::uint32_t filled = window & ~((std::uint32_t{1} << (len - shift)) - 1);
    const std::uint32_t after = (before >> shift) | filled;
    std::memmove(w, w + shift, static_cast<std::size_t>(len - shift));
    std::memset(w + len - shift, '-', static_cast<std::size_t>(shift));
    for (std::uint32_t changed = before ^ after; changed != 0; changed &= changed - 1) {
      const int j = __builtin_ctz(changed);
      gapChanged(row, c + static_cast<std::size_t>(j), (after >> j) & 1);
    }
    return;
  }
  if (mirrored_) {
    // Every byte that changes is written to its own column of the copy, a cache line each:
    // asked for together, their misses overlap instead of queueing one behind the other.
    char* copy = bytes_.data() + c * stride_ + kPad + static_cast<std::size_t>(row);
    for (int j = 0; j < len; ++j) __builtin_prefetch(copy + static_cast<std::size_t>(j) * stride_, 1);
    // The copy holds the same bytes as the row, so the row itself is only written, never read:
    // its line is often not in cache, and a store waits for it in the store buffer where a load
    // would stall the loop.
    for (int j = 0; j < len; ++j) {
      char* at = copy + static_cast<std::size_t>(j) * stride_;
      const char was = *at;
      const char now = j + shift < len ? at[static_cast<std::size_t>(shift) * stride_] : '-';
      if (was == now) continue;
      w[j] = now;
      *at = now;
      if ((was == '-') != (now == '-')) gapChanged(row, c + static_cast<std::size_t>(j), now == '-');
    }
    return;
  }
  for (int j = 0; j < len; ++j) {
    const char was = w[j];
    const char now = j + shift < len ? w[j + shift] : '-';
    if (was == now) continue;
    w[j] = now;
    replaced(row, c + static_cast<std::size_t>(j), was, now);
  }
}

// forget only notes the characters; count then touches the tallies, the masks and the copy only
// where a character changed. A shift of a window changes the gap state of a few columns only,
// and every column touched costs a cache line of the masks and of the copy.
void ColumnGaps::forget(int row, std::size_t from, std::size_t to) {
  const std::string& text = (*rowText_)[static_cast<std::size_t>(row)];
  pending_.push_back({row, from, to, noted_.size()});
  noted_.append(text, from, to - from);
}

void ColumnGaps::count(int row, std::size_t from, std::size_t to) {
  std::size_t k = pending_.size();
  while (k > 0 && !(pending_[k - 1].row == row && pending_[k - 1].from == from &&
                    pending_[k - 1].to == to)) {
    --k;
  }
  if (k == 0) return;  // nothing was forgotten there, so nothing can have changed
  const Pending note = pending_[k - 1];
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(k - 1));
  const std::string& text = (*rowText_)[static_cast<std::size_t>(row)];
  const char* before = noted_.data() + note.at;
  for (std::size_t c = from; c < to; ++c) {
    const char was = before[c - from];
    const char now = text[c];
    if (was != now) replaced(row, c, was, now);
  }
  if (pending_.empty()) noted_.clear();
}

bool ColumnGaps::removeAllGapColumns(bool& moved) {
  RunState& s = state();
  const bool removes = allGap_ > 0;
  if (removes) {
    moved = true;
    if (!holeOpen_) takeStores();
    // Only a sweep's first removal can find all-gap columns past the hole (a sweep writes
    // below it); they are reached with the hole at the end.
    const std::size_t at = hole_.at();
    if (allGapTo_ > at) hole_.moveTo(stores_, hole_.width());
    doomed_.clear();
    for (std::size_t c = allGapFrom_; c < allGapTo_; ++c) {
      if (gaps_[c] == rows_) doomed_.push_back(c);
    }
    if (follower_ != nullptr) follower_->forgetColumns(doomed_);
    hole_.remove(stores_, doomed_);
    if (holeOpen_) {
      // The hole stays where the sweep left it, so that its window still lies in front of it.
      if (hole_.at() < at) hole_.moveTo(stores_, at);
    } else {
      hole_.close(stores_);
      cutToWidth();
    }
    allGap_ = 0;
    allGapFrom_ = SIZE_MAX;
    allGapTo_ = 0;
  }
  s.max_MSA = rows_ > 0 ? width() : 0;
  return removes;
}

void ColumnGaps::openHole(HoleFollower* follower) {
  holeOpen_ = true;
  follower_ = follower;
  takeStores();
  hole_.moveTo(stores_, 0);  // no hole yet: free
}

void ColumnGaps::moveHole(std::size_t end) {
  hole_.moveTo(stores_, std::min(hole_.width(), end + kHoleStretch));
}

void ColumnGaps::closeHole() {
  hole_.close(stores_);
  cutToWidth();
  holeOpen_ = false;
  follower_ = nullptr;
  stores_.clear();
}

void ColumnGaps::takeStores() {
  RunState& s = state();
  stores_.clear();
  for (int r = 0; r < rows_; ++r) stores_.push_back({s.aChromo[r].data(), 1});
  stores_.push_back({reinterpret_cast<char*>(gaps_.data()), sizeof gaps_[0]});
  stores_.push_back({reinterpret_cast<char*>(bits_.data()), words_ * sizeof bits_[0]});
  if (mirrored_) stores_.push_back({bytes_.data(), stride_});
  if (follower_ != nullptr) follower_->columnStores(stores_);
}

void ColumnGaps::cutToWidth() {
  RunState& s = state();
  const std::size_t kept = hole_.width();
  for (int r = 0; r < rows_; ++r) s.aChromo[r].resize(kept);
  bits_.resize(kept * words_);
  if (mirrored_) bytes_.resize(kept * stride_);
  gaps_.resize(kept);
  if (follower_ != nullptr) follower_->cutColumns(kept);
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

void ColumnGaps::generalCandidates(std::span<const RowTerm> terms, std::int64_t c,
                                   const Pairing& pairing, std::vector<std::uint64_t>& mask) const {
  mask.assign(words_, 0);
  const int first = pairing.first < 0 ? 0 : pairing.first;
  if (first >= rows_) return;
  if (words_ == 1 && pairing.lockstep == 1 && pairing.partner >= 0 &&
      pairing.first >= pairing.partner && pairing.first - pairing.partner < 64) {
    // All rows in one word, every scanned row's partner among them: the column words answer at
    // once what the counts below would, a gap term at a column without gaps or a letter term at
    // a column of gaps only leaving no bit.
    const int shift = pairing.first - pairing.partner;
    std::uint64_t m = (rows_ == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rows_) - 1) &
                      (~std::uint64_t{0} << first);
    for (const RowTerm& term : terms) {
      std::uint64_t word = bits_[static_cast<std::size_t>(c + term.offset)];
      if (term.onPartner) word <<= shift;
      m &= term.gap ? word : ~word;
    }
    mask[0] = m;
    return;
  }
  // A gap term at a column without gaps, or a letter term at a column of gaps only, leaves no
  // pair: the counts answer that without touching the masks.
  for (const RowTerm& term : terms) {
    const int n = gaps_[static_cast<std::size_t>(c + term.offset)];
    if (term.gap ? n == 0 : n == rows_) return;
  }
  const int shift = pairing.first - pairing.partner;
  if (pairing.lockstep == 1 && shift >= 0 && shift < 64) {
    // Partner rows are a plain shift away: word w of a partner term is made of words w and
    // w - 1 of the column. The terms are taken one after another over all the words, with no
    // early stop: straight loops over the words that the compiler turns into vector code, where
    // a stop at an empty word would cost more in mispredicted branches than it saves.
    // Locals, so that the stores into the mask need not be taken to change them.
    const std::size_t words = words_;
    const std::size_t w0 = static_cast<std::size_t>(first) / 64;
    std::uint64_t* __restrict m = mask.data();
    // The scanned rows first to TOTAL-1: every bit of the words between, the ends cut.
    std::fill(m + w0, m + words, ~std::uint64_t{0});
    m[w0] &= ~std::uint64_t{0} << (first % 64);
    if (rows_ % 64 != 0) m[words - 1] &= (std::uint64_t{1} << (rows_ % 64)) - 1;
    for (const RowTerm& term : terms) {
      const std::uint64_t* __restrict col = column(static_cast<std::size_t>(c + term.offset));
      // flip: all ones for a letter term, whose rows are those without a gap.
      const std::uint64_t flip = term.gap ? 0 : ~std::uint64_t{0};
      if (!term.onPartner || shift == 0) {
        for (std::size_t w = w0; w < words; ++w) m[w] &= col[w] ^ flip;
        continue;
      }
      m[w0] &= ((col[w0] << shift) | (w0 > 0 ? col[w0 - 1] >> (64 - shift) : 0)) ^ flip;
      for (std::size_t w = w0 + 1; w < words; ++w) {
        m[w] &= ((col[w] << shift) | (col[w - 1] >> (64 - shift))) ^ flip;
      }
    }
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

bool ColumnGaps::holds(std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing,
                       int r) const {
  for (const RowTerm& term : terms) {
    const int row = term.onPartner ? pairing.partnerOf(r) : r;
    // A partner outside the rows counts as a letter everywhere, as in candidates().
    bool gap = false;
    if (row >= 0 && row < rows_) {
      const std::uint64_t* col = column(static_cast<std::size_t>(c + term.offset));
      gap = (col[static_cast<std::size_t>(row) / 64] >> (row % 64)) & 1;
    }
    if (gap != term.gap) return false;
  }
  return true;
}

void ColumnGaps::dropLetterless(std::int64_t c, int len, int k, bool movesPartner, int shift,
                                std::vector<std::uint64_t>& mask) const {
  const std::size_t words = std::min(mask.size(), words_);
  if (words == 0) return;
  // letters[w]: the pairs of word w with a letter opposite a letter k columns on, gathered
  // window position by window position over all the words in straight loops (vector code).
  std::vector<std::uint64_t>& letters = scratch_;
  letters.assign(words, 0);
  std::uint64_t* __restrict out = letters.data();
  for (int j = 0; j + k < len; ++j) {
    // The scanned rows' own gap words and their partners', `shift` rows up.
    const std::uint64_t* __restrict own =
        column(static_cast<std::size_t>(movesPartner ? c + j : c + j + k));
    const std::uint64_t* __restrict up =
        column(static_cast<std::size_t>(movesPartner ? c + j + k : c + j));
    if (shift == 0) {
      for (std::size_t w = 0; w < words; ++w) out[w] |= ~(own[w] | up[w]);
      continue;
    }
    out[0] |= ~(own[0] | (up[0] << shift));
    for (std::size_t w = 1; w < words; ++w) {
      out[w] |= ~(own[w] | (up[w] << shift) | (up[w - 1] >> (64 - shift)));
    }
  }
  for (std::size_t w = 0; w < words; ++w) mask[w] &= out[w];
}

// A rewrite of one row changes the pattern of at most two pairs: the one that scans it and,
// with lockstep, the one that has it as partner.
void ColumnGaps::refresh(std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing,
                         int movedRow, int after, std::vector<std::uint64_t>& mask) const {
  if (pairing.lockstep != 1) {
    candidates(terms, c, pairing, mask);
    return;
  }
  const int shift = pairing.first - pairing.partner;
  for (int r : {movedRow, movedRow + shift}) {
    if (r <= after || r < pairing.first || r >= rows_) continue;
    retest(terms, c, pairing, r, mask);
  }
}

void ColumnGaps::retest(std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing,
                        int r, std::vector<std::uint64_t>& mask) const {
  const std::uint64_t bit = std::uint64_t{1} << (r % 64);
  std::uint64_t& word = mask[static_cast<std::size_t>(r) / 64];
  word = holds(terms, c, pairing, r) ? word | bit : word & ~bit;
}

}  // namespace zorvi
