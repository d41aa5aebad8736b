// The LCS of one pair of a progressive pass, its table held within a memory budget.

#include <algorithm>
#include <cmath>

#include "lcs/band_lcs.h"
#include "lcs/bit_columns.h"

namespace zorvi {

namespace {

// Every column vector kept: one fill, one traceback.
void wholeTable(const RowMasks& masks, const std::string& B, PairScratch& scratch,
                std::string& lcs) {
  const std::string& A = masks.rows;
  const std::size_t words = masks.words;
  if (scratch.columns.size() < B.size() * words) scratch.columns.resize(B.size() * words);
  const std::uint64_t* columns = scratch.columns.data();
  fillColumns(masks, words, B, 0, B.size(), nullptr, scratch.columns.data());
  traceBack(
      A, B,
      [columns, words](std::size_t i, std::size_t j) {
        return (columns[(j - 1) * words + (i - 1) / 64] >> ((i - 1) % 64)) & 1;
      },
      [&lcs](char x, char y) {
        if (x == y) lcs.push_back(x);
      });
}

// Blocks of k columns: the first fill keeps V_0, V_k, V_2k, ...; the traceback, which walks the
// columns from the last to the first, computes each block again from its checkpoint when it
// enters it, and only up to the row it stands on, since the rows below are never read again.
void blockedTable(const RowMasks& masks, const std::string& B, PairScratch& scratch,
                  std::string& lcs) {
  const std::string& A = masks.rows;
  const std::size_t words = masks.words;
  const std::size_t m = B.size();
  const std::size_t k = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(double(m))));
  const std::size_t blocks = (m + k - 1) / k;
  if (scratch.columns.size() < k * words) scratch.columns.resize(k * words);
  if (scratch.checkpoints.size() < blocks * words) scratch.checkpoints.resize(blocks * words);
  std::uint64_t* block = scratch.columns.data();
  std::uint64_t* checkpoints = scratch.checkpoints.data();

  std::fill(checkpoints, checkpoints + words, ~std::uint64_t{0});  // V_0
  for (std::size_t b = 0; b + 1 < blocks; ++b) {
    fillColumns(masks, words, B, b * k, (b + 1) * k, checkpoints + b * words, block);
    std::copy(block + (k - 1) * words, block + k * words, checkpoints + (b + 1) * words);
  }

  std::size_t loaded = blocks;  // no block computed yet
  traceBack(
      A, B,
      [&](std::size_t i, std::size_t j) {
        const std::size_t b = (j - 1) / k;
        if (b != loaded) {
          const std::size_t used = (i - 1) / 64 + 1;
          fillColumns(masks, used, B, b * k, std::min(m, (b + 1) * k), checkpoints + b * words,
                      block);
          loaded = b;
        }
        return (block[(j - 1 - b * k) * words + (i - 1) / 64] >> ((i - 1) % 64)) & 1;
      },
      [&lcs](char x, char y) {
        if (x == y) lcs.push_back(x);
      });
}

}  // namespace

void pairLcs(const RowMasks& masks, const std::string& B, std::size_t budgetBytes,
             PairScratch& scratch, std::string& lcs) {
  const std::string& A = masks.rows;
  lcs.clear();
  if (A == B) {
    // Two equal strings: every step of the traceback matches, and the LCS is the string.
    lcs = A;
    return;
  }
  if (masks.words >= kBandWords && !B.empty()) {
    // A band first, widened while it cannot prove its path and still saves half the words.
    for (std::size_t extra = bandExtraEstimate(masks, B);; extra = 2 * extra + 64) {
      const Band band = Band::around(A.size(), B.size(), extra);
      if (2 * band.width > masks.words) break;
      if (bandLcs(masks, B, band, budgetBytes, scratch, lcs)) return;
    }
    lcs.clear();
  }
  // An empty string on either side needs no vectors, but its traceback still runs: a '-' of the
  // other string stands opposite an inserted gap and counts as matched.
  const std::size_t bytes = B.size() * masks.words * sizeof(std::uint64_t);
  if (bytes <= budgetBytes) {
    wholeTable(masks, B, scratch, lcs);
  } else {
    blockedTable(masks, B, scratch, lcs);
  }
  std::reverse(lcs.begin(), lcs.end());
}

}  // namespace zorvi
