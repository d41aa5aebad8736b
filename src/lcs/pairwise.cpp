// Pairwise LCS by the bit-parallel column recurrence (Allison and Dix; Hyyro), 64 cells a word;
// the recurrence and why the traceback needs only the column vectors are in lcs/bit_columns.h.

#include <algorithm>

#include "lcs/bit_columns.h"
#include "lcs/lcs_kernels.h"
#include "lcs/plcs.h"
#include "run/run_state.h"

namespace zorvi {

void RowMasks::buildFor(const std::string& rowString) {
  // The progressive LCS keeps one row string for a whole pass; its masks are built once.
  if (!bits.empty() && rowString.size() == rows.size() && rowString == rows) return;
  words = (rowString.size() + 63) / 64;
  bits.assign((kNoMatch + 1) * words, 0);
  for (std::size_t i = 0; i < rowString.size(); ++i) {
    const auto byte = static_cast<unsigned char>(rowString[i]);
    bits[byte * words + i / 64] |= std::uint64_t{1} << (i % 64);
  }
  rows = rowString;
}

void fillColumns(const RowMasks& masks, std::size_t used, const std::string& B, std::size_t from,
                 std::size_t to, const std::uint64_t* before, std::uint64_t* out) {
  lcsKernels().fillColumns(masks, used, B, from, to, before, out);
}

void fillColumnsScalar(const RowMasks& masks, std::size_t used, const std::string& B,
                       std::size_t from, std::size_t to, const std::uint64_t* before,
                       std::uint64_t* out) {
  // Bits of the last word beyond row n stay set and never carry into a real row: they only
  // receive carries from below, and carries move towards higher bits.
  if (used == 0) return;  // an empty row string has no vectors to fill
  const std::size_t words = masks.words;
  const std::uint64_t* previous = before;
  for (std::size_t j = from; j < to; ++j) {
    const std::uint64_t* match = masks.match(B[j]);
    std::uint64_t* current = out + (j - from) * words;
    stepWords(previous, match, current, 0, used);
    previous = current;
  }
}

void plcs::initializeMatrix(int a, int b) {
  const std::string& A = state().sequences[a];
  const std::string& B = state().sequences[b];
  masks_.buildFor(A);
  if (masks_.words == 0) return;  // an empty row string: the traceback never consults the table
  if (columns_.size() < B.size() * masks_.words) columns_.resize(B.size() * masks_.words);
  fillColumns(masks_, masks_.words, B, 0, B.size(), nullptr, columns_.data());
}

void plcs::getLCS(int a, int b) {
  const std::string& A = state().sequences[a];
  const std::string& B = state().sequences[b];
  alnRow1.clear();
  alnRow2.clear();
  alnRow1.reserve(A.size() + B.size());
  alnRow2.reserve(A.size() + B.size());
  const std::uint64_t* columns = columns_.data();
  const std::size_t words = masks_.words;
  const std::int64_t steps = traceBack(
      A, B,
      [columns, words](std::size_t i, std::size_t j) {
        return (columns[(j - 1) * words + (i - 1) / 64] >> ((i - 1) % 64)) & 1;
      },
      [this](char x, char y) {
        alnRow1.push_back(x);
        alnRow2.push_back(y);
      });
  std::reverse(alnRow1.begin(), alnRow1.end());
  std::reverse(alnRow2.begin(), alnRow2.end());
  alnLength = static_cast<std::int32_t>(steps);

  std::string& lcs = state().lcs;
  lcs.clear();
  for (std::size_t k = 0; k < alnRow1.size(); ++k) {
    if (alnRow1[k] == alnRow2[k]) lcs.push_back(alnRow1[k]);
  }
}

}  // namespace zorvi
