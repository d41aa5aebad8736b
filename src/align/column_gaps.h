#pragma once
// Live gap statistics of the alignment rows, kept exact while an operator rewrites rows. The
// owner of four parts, each in a file pair of its own; it keeps the first three in step with
// every row write and column removal:
//  - the gap tally (gap_tally.h): gaps per column, letters per row, the all-gap columns;
//  - the gap masks (gap_masks.h): per column, a bit mask over the rows of where the gaps are;
//  - with many rows, the column-major copy of the rows (column_copy.h). With few rows the rows'
//    lines stay in cache anyway, and the copy would only make every removal move more bytes;
//  - the pair search of the sweeps (pattern_search.h), over the tally and the masks.
// Every write of a row while it lives goes through it (a forget/count bracket around the write,
// shiftLeft, or the removal of all-gap columns), and it alone moves the hole of a sweep through
// the rows, the parts and the follower's arrays, each reached as a HoleFollower.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "align/column_copy.h"
#include "align/column_hole.h"
#include "align/gap_masks.h"
#include "align/gap_pattern.h"
#include "align/gap_tally.h"
#include "align/pattern_search.h"

namespace zorvi {

class ColumnGaps {
 public:
  // Tallies the gaps of rows 0 to TOTAL-1 of aChromo.
  ColumnGaps();
  ColumnGaps(const ColumnGaps&) = delete;
  ColumnGaps& operator=(const ColumnGaps&) = delete;

  // Bracket every change of a row: forget its columns [from, to) before, count the same columns
  // after. Brackets may nest (pull two cells, then count both); the tally is exact again once
  // every forget has had its count.
  void forget(int row, std::size_t from, std::size_t to);
  void count(int row, std::size_t from, std::size_t to);
  // Or let the tally make the change itself: moves a window of a row `shift` places left, gaps
  // filling its last `shift` positions (the change shiftWindowLeft makes), in one pass that
  // counts each changed character as it goes, with no bracket open on the row.
  //   text   the row's text, changed in place
  //   row    its row number
  //   c      the first column of the window
  //   len    the window's length: columns [c, c + len)
  //   shift  how many places the window moves left
  void shiftLeft(std::string& text, int row, std::size_t c, int len, int shift);

  // rGaps on the live tally: deletes every all-gap column from every alignment row, sets
  // `moved` if there was one, and sets max_MSA to the width of the rows. True if it deleted any.
  bool removeAllGapColumns(bool& moved);

  // The width of the alignment rows. While a sweep holds a hole open the rows' strings are
  // longer than that; otherwise it is their length.
  std::int64_t width() const { return static_cast<std::int64_t>(hole_.width()); }

  // A sweep that removes columns again and again near its column opens a hole in the rows, the
  // parts and the per-column arrays of `follower` (if any: the move guard), so that a removal
  // moves only the columns between it and the hole (see ColumnHole). Until the hole is closed
  // nothing but this tally, its sweep and the follower may touch the rows, and they read only
  // columns below keepAhead's bound; closeHole puts every column back at its own index, cuts
  // the rows to width() and leaves the tally as a removal without a hole would have.
  void openHole(HoleFollower* follower);
  // Makes the columns below `end` (or every column, when the rows are narrower) lie at their own
  // index, moving the hole right a stretch of columns at a time.
  void keepAhead(std::int64_t end) {
    const auto bound = static_cast<std::size_t>(end);
    if (hole_.at() < bound && hole_.at() < hole_.width()) moveHole(bound);
  }
  void closeHole();

  // The pair search over this tally's masks (see PatternSearch).
  void candidates(std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing,
                  std::vector<std::uint64_t>& mask) const {
    search_.candidates(tally_, masks_, terms, c, pairing, mask);
  }
  void refresh(std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing, int movedRow,
               int after, std::vector<std::uint64_t>& mask) const {
    search_.refresh(tally_, masks_, terms, c, pairing, movedRow, after, mask);
  }
  void dropLetterless(std::int64_t c, int len, int k, bool movesPartner, int shift,
                      std::vector<std::uint64_t>& mask) const {
    search_.dropLetterless(masks_, c, len, k, movesPartner, shift, mask);
  }
  bool holds(std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing, int r) const {
    return PatternSearch::holds(masks_, terms, c, pairing, r);
  }
  void retest(std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing, int r,
              std::vector<std::uint64_t>& mask) const {
    PatternSearch::retest(masks_, terms, c, pairing, r, mask);
  }

  // The tally's counts (see GapTally); rowLetters only when mirrored().
  int gapCount(std::int64_t c) const { return tally_.gapCount(c); }
  bool anyGap(std::int64_t c) const { return tally_.anyGap(c); }
  std::int64_t rowLetters(int row) const { return tally_.rowLetters(row); }

  // Calls letter(byte) for the byte of every row that holds a letter in column c, in row order,
  // from the column-major copy (only when mirrored()). The gap masks name the letters' rows, so
  // a column of few letters costs little more than its mask words.
  template <class Letter>
  void forEachLetter(std::int64_t c, Letter letter) const {
    const std::uint64_t* gapBits = masks_.column(static_cast<std::size_t>(c));
    const auto* bytes = reinterpret_cast<const unsigned char*>(copy_.columnBytes(c));
    const std::size_t words = masks_.words();
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t letters = ~gapBits[w];
      if (w + 1 == words && rows_ % 64 != 0) letters &= (std::uint64_t{1} << (rows_ % 64)) - 1;
      for (; letters != 0; letters &= letters - 1) {
        letter(bytes[w * 64 + static_cast<std::size_t>(__builtin_ctzll(letters))]);
      }
    }
  }

  // The character of row `row` at column c, from the column-major copy when there is one.
  char at(int row, std::int64_t c) const {
    if (!mirrored_) return (*rowText_)[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
    return copy_.at(row, c);
  }

  // Whether the column-major copy is kept: from kMirrorRows rows on.
  static constexpr int kMirrorRows = 256;
  bool mirrored() const { return mirrored_; }

  // Column c of the column-major copy (only when mirrored()): row r at [r]; the kPad bytes before
  // row 0 and the bytes after the last row up to a multiple of 64 rows hold '-'.
  static constexpr std::size_t kPad = ColumnCopy::kPad;
  const char* columnBytes(std::int64_t c) const { return copy_.columnBytes(c); }

 private:
  // Row `row` now holds `now` where it held `was` (they differ) in column c.
  void replaced(int row, std::size_t c, char was, char now) {
    if (mirrored_) *copy_.cell(row, c) = now;
    if ((was == '-') != (now == '-')) gapChanged(row, c, now == '-');
  }
  // Row `row` now holds a gap (gap) or a letter in column c, where it held the other.
  void gapChanged(int row, std::size_t c, bool gap) {
    tally_.gapChanged(row, c, gap);
    masks_.set(row, c, gap);
  }
  // keepAhead's move of the hole past `end`.
  void moveHole(std::size_t end);
  // Calls f on each part whose arrays go through the hole (the copy only when kept), then on
  // the follower.
  template <class F>
  void eachFollower(F f) {
    f(static_cast<HoleFollower&>(tally_));
    f(static_cast<HoleFollower&>(masks_));
    if (mirrored_) f(static_cast<HoleFollower&>(copy_));
    if (follower_ != nullptr) f(*follower_);
  }
  // What the hole runs through: the rows, then the arrays of eachFollower.
  void takeStores();
  // Cuts the rows and the parts' arrays to width() columns once no hole is open.
  void cutToWidth();

  // How far keepAhead moves the hole past the bound it is asked for: far enough that a sweep
  // asks rarely, near enough that a removal moves few columns.
  static constexpr std::size_t kHoleStretch = 1024;

  // A forgotten stretch of a row, its characters noted in noted_ from `at` on.
  struct Pending {
    int row;
    std::size_t from, to, at;
  };

  std::vector<Pending> pending_;
  std::string noted_;
  GapTally tally_;
  GapMasks masks_;
  ColumnCopy copy_;
  PatternSearch search_;
  const std::vector<std::string>* rowText_ = nullptr;
  bool mirrored_ = false;
  int rows_ = 0;
  ColumnHole hole_;
  bool holeOpen_ = false;
  HoleFollower* follower_ = nullptr;  // whose arrays follow the hole (the guard)
  std::vector<ColumnStore> stores_;   // what the hole runs through
  std::vector<std::size_t> doomed_;
};

}  // namespace zorvi
