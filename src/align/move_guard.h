#pragma once
// The move guard of the accurate mode: an operator keeps a move only where it does not lower the
// substitution-matrix sum-of-pairs of the alignment. Only the moved row changes, so the change
// is the sum over the touched columns of what the row's new character scores against the other
// rows minus what its old one scored; per-column residue counts give that in O(alphabet) per
// column. The counts follow every kept move and every removal of all-gap columns.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "align/column_hole.h"

namespace zorvi {

class ColumnGaps;

// The score of a letter against a gap; two gaps score 0. As low as the lowest substitution
// score of either matrix (BLOSUM62's -4, the DNA mismatch -4), so a gap opposite a letter never
// scores better than any pairing of letters, and no lower, so a move that trades mismatched
// letters for a gap opposite a letter is not refused for it.
inline constexpr int kGuardGapCost = -4;

class MoveGuard final : public HoleFollower {
 public:
  // Follows rows 0 to TOTAL-1 of aChromo, scored with the matrix of the alphabet of their
  // letters (as detectAlphabet tells it).
  MoveGuard();

  // Whether moving the window [c, c + len) of `row` `shift` places left, with gaps filling its
  // last `shift` positions, keeps the score; if it does, the tallies take the moved row, which
  // the caller then writes. A refused move changes nothing. Given the live gap tally of the
  // rows, the guard reads the rows' bytes from its column-major copy when it keeps one (the
  // bytes are the same; a column of many rows is then read from one place, not from every row).
  bool keepsShift(int row, std::int64_t c, int len, int shift, const ColumnGaps* gaps = nullptr);
  // The same for moving the letter of `row` at column `from` into its gap at column `to`.
  bool keepsStep(int row, std::int64_t from, std::int64_t to, const ColumnGaps* gaps = nullptr);
  // Forgets the columns that hold a gap in every row, as the rows lose them.
  void dropAllGapColumns();

  // While a sweep keeps a hole in the columns (see ColumnGaps::openHole), the guard's arrays
  // go through it with the rows (align/column_hole.h).
  void columnStores(std::vector<ColumnStore>& out) override;
  void forgetColumns(std::span<const std::size_t> doomed) override;
  void cutColumns(std::size_t width) override;

  // The sum-of-pairs of the alignment (tallies every column).
  std::int64_t score();
  // The number of columns the guard follows.
  std::int64_t width() const { return static_cast<std::int64_t>(tallied_.size()); }

 private:
  void tally(std::int64_t c, const ColumnGaps* mirror);
  std::int64_t change(std::int64_t c, int from, int to, const ColumnGaps* mirror);
  template <typename Bytes>
  bool keepsShiftOf(const Bytes& byteAt, std::int64_t c, int len, int shift,
                    const ColumnGaps* mirror);
  void move(std::int64_t c, int from, int to);

  const std::uint8_t* classOf_ = nullptr;  // residue class of every byte; '-' is class gap_
  const int* score_ = nullptr;             // class against class, stride_ x stride_
  int gap_ = 0;
  std::size_t stride_ = 1;
  int rows_ = 0;
  std::vector<std::int32_t> counts_;  // stride_ counts per column, valid where tallied_
  // Per column and class x, sum_y counts[y] * score(x, y), valid where tallied_.
  std::vector<std::int64_t> pairSums_;
  std::vector<std::uint8_t> tallied_;   // per column: counted yet
  std::vector<std::uint8_t> gapsOnly_;  // per column: a gap in every row
  std::size_t allGap_ = 0;              // columns with gapsOnly_ set
};

// A guard over the current alignment when the run is in the accurate mode; none otherwise.
std::optional<MoveGuard> guardForMode();

}  // namespace zorvi
