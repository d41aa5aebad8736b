#include "align/pattern_search.h"

#include <algorithm>

namespace zorvi {

namespace {

// out = in shifted towards higher bit numbers by `shift` (negative: towards lower), over
// `words` words; bits shifted in are clear.
void shiftInto(const std::uint64_t* in, std::size_t words, int shift, std::uint64_t* out) {
  const auto total = static_cast<std::int64_t>(words);
  const std::int64_t whole = shift >= 0 ? shift / 64 : -((-shift + 63) / 64);
  const int part = static_cast<int>(shift - whole * 64);  // 0 to 63
  for (std::int64_t w = 0; w < total; ++w) {
    const std::int64_t lo = w - whole;  // source word of the bits that land at part and up
    const std::int64_t below = lo - 1;  // source of the low `part` bits
    std::uint64_t value = 0;
    if (lo >= 0 && lo < total) value = in[lo] << part;
    if (part != 0 && below >= 0 && below < total) value |= in[below] >> (64 - part);
    out[w] = value;
  }
}

}  // namespace

void PatternSearch::generalCandidates(const GapTally& tally, const GapMasks& masks,
                                      std::span<const RowTerm> terms, std::int64_t c,
                                      const Pairing& pairing,
                                      std::vector<std::uint64_t>& mask) const {
  // Locals, so that the stores into the mask need not be taken to change them.
  const int rows = masks.rows();
  const std::size_t words = masks.words();
  mask.assign(words, 0);
  const int first = pairing.first < 0 ? 0 : pairing.first;
  if (first >= rows) return;
  if (words == 1 && pairing.lockstep == 1 && pairing.partner >= 0 &&
      pairing.first >= pairing.partner && pairing.first - pairing.partner < 64) {
    // All rows in one word, every scanned row's partner among them: the column words answer at
    // once what the counts below would, a gap term at a column without gaps or a letter term at
    // a column of gaps only leaving no bit.
    const int shift = pairing.first - pairing.partner;
    std::uint64_t m = (rows == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rows) - 1) &
                      (~std::uint64_t{0} << first);
    for (const RowTerm& term : terms) {
      std::uint64_t word = masks.onlyWord(static_cast<std::size_t>(c + term.offset));
      if (term.onPartner) word <<= shift;
      m &= term.gap ? word : ~word;
    }
    mask[0] = m;
    return;
  }
  // A gap term at a column without gaps, or a letter term at a column of gaps only, leaves no
  // pair: the counts answer that without touching the masks.
  for (const RowTerm& term : terms) {
    const int n = tally.gapCount(c + term.offset);
    if (term.gap ? n == 0 : n == rows) return;
  }
  const int shift = pairing.first - pairing.partner;
  if (pairing.lockstep == 1 && shift >= 0 && shift < 64) {
    // Partner rows are a plain shift away: word w of a partner term is made of words w and
    // w - 1 of the column. The terms are taken one after another over all the words, with no
    // early stop: straight loops over the words that the compiler turns into vector code, where
    // a stop at an empty word would cost more in mispredicted branches than it saves.
    const std::size_t w0 = static_cast<std::size_t>(first) / 64;
    std::uint64_t* __restrict m = mask.data();
    // The scanned rows first to the last row: every bit of the words between, the ends cut.
    std::fill(m + w0, m + words, ~std::uint64_t{0});
    m[w0] &= ~std::uint64_t{0} << (first % 64);
    if (rows % 64 != 0) m[words - 1] &= (std::uint64_t{1} << (rows % 64)) - 1;
    for (const RowTerm& term : terms) {
      const std::uint64_t* __restrict col = masks.column(static_cast<std::size_t>(c + term.offset));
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
  // Start from the scanned rows first to the last row.
  for (std::size_t w = static_cast<std::size_t>(first) / 64; w < words; ++w) {
    const int lo = std::max(first, static_cast<int>(w * 64)) - static_cast<int>(w * 64);
    const int hi = std::min(rows, static_cast<int>(w * 64 + 64)) - static_cast<int>(w * 64);
    const std::uint64_t upToHi = hi == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hi) - 1;
    mask[w] = upToHi & (~std::uint64_t{0} << lo);
  }
  std::vector<std::uint64_t>& shifted = scratch_;
  shifted.resize(words);
  for (const RowTerm& term : terms) {
    const std::uint64_t* col = masks.column(static_cast<std::size_t>(c + term.offset));
    if (term.onPartner && pairing.lockstep != 1) {
      // One partner row for every scanned row: the term holds for all of them or for none.
      const int q = pairing.partner;
      const bool gapThere = (col[static_cast<std::size_t>(q) / 64] >> (q % 64)) & 1;
      if (gapThere != term.gap) {
        mask.assign(words, 0);
        return;
      }
      continue;
    }
    const std::uint64_t* source = col;
    if (term.onPartner && shift != 0) {
      // Bit r must say what partner row r - shift holds.
      shiftInto(col, words, shift, shifted.data());
      source = shifted.data();
    }
    for (std::size_t w = 0; w < words; ++w) mask[w] &= term.gap ? source[w] : ~source[w];
  }
}

bool PatternSearch::holds(const GapMasks& masks, std::span<const RowTerm> terms, std::int64_t c,
                          const Pairing& pairing, int r) {
  for (const RowTerm& term : terms) {
    const int row = term.onPartner ? pairing.partnerOf(r) : r;
    // A partner outside the rows counts as a letter everywhere, as in candidates().
    bool gap = false;
    if (row >= 0 && row < masks.rows())
      gap = masks.gapAt(row, static_cast<std::size_t>(c + term.offset));
    if (gap != term.gap) return false;
  }
  return true;
}

void PatternSearch::dropLetterless(const GapMasks& masks, std::int64_t c, int len, int k,
                                   bool movesPartner, int shift,
                                   std::vector<std::uint64_t>& mask) const {
  const std::size_t words = std::min(mask.size(), masks.words());
  if (words == 0) return;
  // letters[w]: the pairs of word w with a letter opposite a letter k columns on, gathered
  // window position by window position over all the words in straight loops (vector code).
  std::vector<std::uint64_t>& letters = scratch_;
  letters.assign(words, 0);
  std::uint64_t* __restrict out = letters.data();
  for (int j = 0; j + k < len; ++j) {
    // The scanned rows' own gap words and their partners', `shift` rows up.
    const std::uint64_t* __restrict own =
        masks.column(static_cast<std::size_t>(movesPartner ? c + j : c + j + k));
    const std::uint64_t* __restrict up =
        masks.column(static_cast<std::size_t>(movesPartner ? c + j + k : c + j));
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
void PatternSearch::refresh(const GapTally& tally, const GapMasks& masks,
                            std::span<const RowTerm> terms, std::int64_t c, const Pairing& pairing,
                            int movedRow, int after, std::vector<std::uint64_t>& mask) const {
  if (pairing.lockstep != 1) {
    candidates(tally, masks, terms, c, pairing, mask);
    return;
  }
  const int shift = pairing.first - pairing.partner;
  for (int r : {movedRow, movedRow + shift}) {
    if (r <= after || r < pairing.first || r >= masks.rows()) continue;
    retest(masks, terms, c, pairing, r, mask);
  }
}

void PatternSearch::retest(const GapMasks& masks, std::span<const RowTerm> terms, std::int64_t c,
                           const Pairing& pairing, int r, std::vector<std::uint64_t>& mask) {
  const std::uint64_t bit = std::uint64_t{1} << (r % 64);
  std::uint64_t& word = mask[static_cast<std::size_t>(r) / 64];
  word = holds(masks, terms, c, pairing, r) ? word | bit : word & ~bit;
}

}  // namespace zorvi
