#pragma once
// Live gap statistics of the alignment rows, kept exact while an operator rewrites rows:
//  - per column, how many rows hold '-' there, so that removing all-gap columns never needs a
//    rescan of the whole alignment: a column can only become all gaps through a write into it,
//    and every write goes through this tally;
//  - per column, a bit mask over the rows of where those gaps are, so that a sweep can find the
//    pairs of rows whose gap pattern holds at a column without visiting every pair;
//  - with many rows, a column-major copy of the rows, so that the letter tests of a sweep, which
//    visit the rows of one column in turn, read neighbouring bytes instead of one cache line of
//    every row. With few rows those lines stay in cache anyway, and the copy would only make
//    every removal of a column move more bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "align/column_hole.h"
#include "align/gap_pattern.h"

namespace zorvi {

class ColumnGaps {
 public:
  // Tallies the gaps of rows 0 to TOTAL-1 of aChromo.
  ColumnGaps();

  // Bracket every change of a row: forget its columns [from, to) before, count the same columns
  // after. Brackets may nest (pull two cells, then count both); the tally is exact again once
  // every forget has had its count.
  void forget(int row, std::size_t from, std::size_t to);
  void count(int row, std::size_t from, std::size_t to);
  // Or let the tally make the change itself: moves the window [c, c + len) of row `row`, whose
  // text is `text`, `shift` places left with gaps filling its last `shift` positions (the
  // change shiftWindowLeft makes), in one pass that counts each changed character as it goes,
  // with no bracket open on the row.
  void shiftLeft(std::string& text, int row, std::size_t c, int len, int shift);

  // rGaps on the live tally: deletes every all-gap column from every alignment row, sets
  // `moved` if there was one, and sets max_MSA to the width of the rows. True if it deleted any.
  bool removeAllGapColumns(bool& moved);

  // The width of the alignment rows. While a sweep holds a hole open the rows' strings are
  // longer than that; otherwise it is their length.
  std::int64_t width() const { return static_cast<std::int64_t>(hole_.width()); }

  // A sweep that removes columns again and again near its column opens a hole in the rows,
  // the tallies, the masks, the copy and the per-column arrays of `follower` (if any: the move
  // guard, through HoleFollower), so that a removal moves only the columns between it and the
  // hole (see ColumnHole). Until the hole is closed nothing but this tally, its sweep and the
  // follower may touch the rows, and they read only columns below keepAhead's bound; closeHole
  // puts every column back at its own index, cuts the rows to width() and leaves the tally as a
  // removal without a hole would have.
  void openHole(HoleFollower* follower);
  // Makes the columns below `end` (or every column, when the rows are narrower) lie at their own
  // index, moving the hole right a stretch of columns at a time.
  void keepAhead(std::int64_t end) {
    const auto bound = static_cast<std::size_t>(end);
    if (hole_.at() < bound && hole_.at() < hole_.width()) moveHole(bound);
  }
  void closeHole();

  // The scanned rows whose pair satisfies every term at column c, as a bit mask over r (bits
  // below `first` and from TOTAL on are clear). Every column c + offset must lie in the rows.
  void candidates(std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing,
                  std::vector<std::uint64_t>& mask) const {
    // The sweeps ask at every column: the common case of all rows in one word, every scanned
    // row's partner among them a fixed number of rows up, is answered here, the rest out of line.
    const int shift = pairing.first - pairing.partner;
    if (words_ != 1 || mask.size() != 1 || pairing.lockstep != 1 || pairing.partner < 0 ||
        shift < 0 || shift >= 64 || pairing.first >= rows_) {
      generalCandidates(terms, c, pairing, mask);
      return;
    }
    // The column words answer at once: a gap term at a column without gaps, or a letter term at
    // a column of gaps only, leaves no bit.
    std::uint64_t m = (rows_ == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rows_) - 1) &
                      (~std::uint64_t{0} << pairing.first);
    for (const RowTerm& term : terms) {
      std::uint64_t word = bits_[static_cast<std::size_t>(c + term.offset)];
      if (term.onPartner) word <<= shift;
      m &= term.gap ? word : ~word;
    }
    mask[0] = m;
  }

  // After row `movedRow` was rewritten at column c: brings the bits of `mask` above row `after`
  // up to date, as candidates() would now give them.
  void refresh(std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing,
               int movedRow, int after, std::vector<std::uint64_t>& mask) const;

  // Clears the bits of `mask` whose pair holds no letter of its reference row at a column
  // c + j (0 <= j < len - k) with a letter of its moved row at column c + j + k: such a pair
  // cannot line up two letters by a block shift of k. The scanned rows are paired in lockstep
  // with the rows `shift` above them (0 <= shift < 64), and the moved row is the partner when
  // `movesPartner`. Word operations on the gap masks, 64 pairs at a time; the bits it clears are
  // exactly pairs the letter test would refuse, so it only saves that test.
  void dropLetterless(std::int64_t c, int len, int k, bool movesPartner, int shift,
                      std::vector<std::uint64_t>& mask) const;

  // Whether the pair of scanned row r satisfies every term at column c, as candidates() says.
  bool holds(std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing,
             int r) const;

  // Sets or clears bit r of `mask` as holds() now says.
  void retest(std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing, int r,
              std::vector<std::uint64_t>& mask) const;

  // The rows holding '-' in column c.
  int gapCount(std::int64_t c) const { return gaps_[static_cast<std::size_t>(c)]; }

  // The letters of row `row` (only when mirrored()).
  std::int64_t rowLetters(int row) const { return rowLetters_[static_cast<std::size_t>(row)]; }

  // Calls letter(byte) for the byte of every row that holds a letter in column c, in row order,
  // from the column-major copy (only when mirrored()). The gap masks name the letters' rows, so
  // a column of few letters costs little more than its mask words.
  template <class Letter>
  void forEachLetter(std::int64_t c, Letter letter) const {
    const std::uint64_t* gapBits = column(static_cast<std::size_t>(c));
    const auto* bytes = reinterpret_cast<const unsigned char*>(columnBytes(c));
    for (std::size_t w = 0; w < words_; ++w) {
      std::uint64_t letters = ~gapBits[w];
      if (w + 1 == words_ && rows_ % 64 != 0) letters &= (std::uint64_t{1} << (rows_ % 64)) - 1;
      for (; letters != 0; letters &= letters - 1) {
        letter(bytes[w * 64 + static_cast<std::size_t>(__builtin_ctzll(letters))]);
      }
    }
  }

  // Whether some row holds '-' in column c.
  bool anyGap(std::int64_t c) const { return gaps_[static_cast<std::size_t>(c)] != 0; }

  // The character of row `row` at column c, from the column-major copy when there is one.
  char at(int row, std::int64_t c) const {
    if (!mirrored_) return (*rowText_)[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
    return bytes_[static_cast<std::size_t>(c) * stride_ + kPad + static_cast<std::size_t>(row)];
  }

  // Whether the column-major copy is kept: from kMirrorRows rows on.
  static constexpr int kMirrorRows = 256;
  bool mirrored() const { return mirrored_; }

  // Column c of the column-major copy (only when mirrored()): row r at [r]; the kPad bytes before
  // row 0 and the bytes after the last row up to a multiple of 64 rows hold '-'.
  static constexpr std::size_t kPad = 16;
  const char* columnBytes(std::int64_t c) const {
    return bytes_.data() + static_cast<std::size_t>(c) * stride_ + kPad;
  }

 private:

  const std::uint64_t* column(std::size_t c) const { return &bits_[c * words_]; }
  // candidates() for every case.
  void generalCandidates(std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing,
                         std::vector<std::uint64_t>& mask) const;
  // Row `row` now holds `now` where it held `was` (they differ) in column c.
  void replaced(int row, std::size_t c, char was, char now);
  // Row `row` now holds a gap (gap) or a letter in column c, where it held the other.
  void gapChanged(int row, std::size_t c, bool gap);
  // Counts the all-gap columns of a new tally and the stretch they lie in.
  void noteAllGapColumns();
  // keepAhead's move of the hole past `end`.
  void moveHole(std::size_t end);
  // The rows and this tally's per-column arrays (and the follower's, while a hole is open).
  void takeStores();
  // Cuts the rows and the arrays to width() columns once no hole is open.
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
  std::vector<int> gaps_;
  std::vector<std::uint64_t> bits_;  // words_ words per column: bit r set when row r holds '-'
  std::vector<char> bytes_;          // stride_ bytes per column: kPad gaps, then row 0, 1, ...
  std::vector<std::int64_t> rowLetters_;  // with the copy: the letters of each row
  mutable std::vector<std::uint64_t> scratch_;
  const std::vector<std::string>* rowText_ = nullptr;
  bool mirrored_ = false;
  std::size_t words_ = 0;
  std::size_t stride_ = 0;
  std::size_t allGap_ = 0;  // all-gap columns, all of them in [allGapFrom_, allGapTo_)
  std::size_t allGapFrom_ = SIZE_MAX;
  std::size_t allGapTo_ = 0;
  int rows_ = 0;
  ColumnHole hole_;
  bool holeOpen_ = false;
  HoleFollower* follower_ = nullptr;  // whose arrays follow the hole (the guard)
  std::vector<ColumnStore> stores_;  // what the hole runs through
  std::vector<std::size_t> doomed_;
};

}  // namespace zorvi
