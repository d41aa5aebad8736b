#pragma once
// The pair search of a sweep: which pairs of rows meet a gap pattern (gap_pattern.h) at a
// column, as a bit mask over the scanned rows, answered from the gap masks word by word with
// the gap counts as a first test. It reads the tally and the masks it is handed and writes only
// the caller's mask and its own scratch words.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "align/gap_masks.h"
#include "align/gap_pattern.h"
#include "align/gap_tally.h"

namespace zorvi {

class PatternSearch {
 public:
  // The scanned rows whose pair satisfies every term at column c, as a bit mask over r (bits
  // below `first` and past the last row are clear). Every column c + offset must lie in the
  // rows.
  void candidates(const GapTally& tally, const GapMasks& masks, std::span<const RowTerm> terms,
                  std::int64_t c, const Pairing& pairing, std::vector<std::uint64_t>& mask) const {
    // The sweeps ask at every column: the common case of all rows in one word, every scanned
    // row's partner among them a fixed number of rows up, is answered here, the rest out of line.
    const int rows = masks.rows();
    const int shift = pairing.first - pairing.partner;
    if (masks.words() != 1 || mask.size() != 1 || pairing.lockstep != 1 || pairing.partner < 0 ||
        shift < 0 || shift >= 64 || pairing.first >= rows) {
      generalCandidates(tally, masks, terms, c, pairing, mask);
      return;
    }
    // The column words answer at once: a gap term at a column without gaps, or a letter term at
    // a column of gaps only, leaves no bit.
    std::uint64_t m = (rows == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rows) - 1) &
                      (~std::uint64_t{0} << pairing.first);
    for (const RowTerm& term : terms) {
      std::uint64_t word = masks.onlyWord(static_cast<std::size_t>(c + term.offset));
      if (term.onPartner) word <<= shift;
      m &= term.gap ? word : ~word;
    }
    mask[0] = m;
  }

  // After row `movedRow` was rewritten at column c: brings the bits of `mask` above row `after`
  // up to date, as candidates() would now give them.
  void refresh(const GapTally& tally, const GapMasks& masks, std::span<const RowTerm> terms,
               std::int64_t c, const Pairing& pairing, int movedRow, int after,
               std::vector<std::uint64_t>& mask) const;

  // Clears the bits of `mask` whose pair holds no letter of its reference row at a column
  // c + j (0 <= j < len - k) with a letter of its moved row at column c + j + k: such a pair
  // cannot line up two letters by a block shift of k. The scanned rows are paired in lockstep
  // with the rows `shift` above them (0 <= shift < 64), and the moved row is the partner when
  // `movesPartner`. Word operations on the gap masks, 64 pairs at a time; the bits it clears are
  // exactly pairs the letter test would refuse, so it only saves that test.
  void dropLetterless(const GapMasks& masks, std::int64_t c, int len, int k, bool movesPartner,
                      int shift, std::vector<std::uint64_t>& mask) const;

  // Whether the pair of scanned row r satisfies every term at column c, as candidates() says.
  static bool holds(const GapMasks& masks, std::span<const RowTerm> terms, std::int64_t c,
                    const Pairing& pairing, int r);

  // Sets or clears bit r of `mask` as holds() now says.
  static void retest(const GapMasks& masks, std::span<const RowTerm> terms, std::int64_t c,
                     const Pairing& pairing, int r, std::vector<std::uint64_t>& mask);

 private:
  // candidates() for every case.
  void generalCandidates(const GapTally& tally, const GapMasks& masks,
                         std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing,
                         std::vector<std::uint64_t>& mask) const;

  mutable std::vector<std::uint64_t> scratch_;
};

}  // namespace zorvi
