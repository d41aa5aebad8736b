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
  mirrored_ = rows_ >= kMirrorRows;
  const std::size_t width = rows_ > 0 ? s.aChromo[0].size() : 0;
  hole_ = ColumnHole(width);
  tally_.reset(rows_, width, mirrored_);
  masks_.reset(rows_, width);
  if (!mirrored_) {
    for (int r = 0; r < rows_; ++r) {
      const std::string& row = s.aChromo[r];
      for (std::size_t c = 0; c < width; ++c) {
        if (row[c] != '-') continue;
        masks_.set(r, c, true);
        tally_.addGaps(c, 1);
      }
    }
    tally_.noteAllGapColumns();
    return;
  }
  copy_.reset(rows_, width);
  // Stretch k of 64 columns: its bytes, masks and gap counts, which no other stretch writes.
  const auto stretch = [&](std::size_t k, int) {
    const std::size_t from = k * 64;
    const std::size_t n = std::min<std::size_t>(64, width - from);
    copy_.copyStretch(s.aChromo, from, n);
    for (std::size_t c = from; c < from + n; ++c) {
      tally_.addGaps(c, masks_.readColumn(c, copy_.columnBytes(static_cast<std::int64_t>(c))));
    }
  };
  const auto letters = [&](std::size_t r, int) { tally_.countRowLetters(r, s.aChromo[r], width); };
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
  tally_.noteAllGapColumns();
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
    char* copy = copy_.cell(row, c);
    const std::size_t stride = copy_.stride();
    for (int j = 0; j < len; ++j)
      __builtin_prefetch(copy + static_cast<std::size_t>(j) * stride, 1);
    // The copy holds the same bytes as the row, so the row itself is only written, never read:
    // its line is often not in cache, and a store waits for it in the store buffer where a load
    // would stall the loop.
    for (int j = 0; j < len; ++j) {
      char* at = copy + static_cast<std::size_t>(j) * stride;
      const char was = *at;
      const char now = j + shift < len ? at[static_cast<std::size_t>(shift) * stride] : '-';
      if (was == now) continue;
      w[j] = now;
      *at = now;
      if ((was == '-') != (now == '-'))
        gapChanged(row, c + static_cast<std::size_t>(j), now == '-');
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
  const bool removes = tally_.anyAllGap();
  if (removes) {
    moved = true;
    if (!holeOpen_) takeStores();
    // Only a sweep's first removal can find all-gap columns past the hole (a sweep writes
    // below it); they are reached with the hole at the end.
    const std::size_t at = hole_.at();
    if (tally_.allGapEnd() > at) hole_.moveTo(stores_, hole_.width());
    tally_.takeAllGapColumns(doomed_);
    eachFollower([&](HoleFollower& part) { part.forgetColumns(doomed_); });
    hole_.remove(stores_, doomed_);
    if (holeOpen_) {
      // The hole stays where the sweep left it, so that its window still lies in front of it.
      if (hole_.at() < at) hole_.moveTo(stores_, at);
    } else {
      hole_.close(stores_);
      cutToWidth();
    }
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
  eachFollower([&](HoleFollower& part) { part.columnStores(stores_); });
}

void ColumnGaps::cutToWidth() {
  RunState& s = state();
  const std::size_t kept = hole_.width();
  for (int r = 0; r < rows_; ++r) s.aChromo[r].resize(kept);
  eachFollower([&](HoleFollower& part) { part.cutColumns(kept); });
}

}  // namespace zorvi
