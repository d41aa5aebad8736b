#include "reference/evaluation_reference.h"

namespace zorvi::testing {

int referencePairScore(char a, char b) {
  const bool gapA = a == '-';
  const bool gapB = b == '-';
  if (gapA && gapB) return 0;
  if (gapA || gapB) return -2;
  return a == b ? 1 : -1;
}

ReferenceEvaluation referenceEvaluation(const std::vector<std::string>& rows, std::size_t width) {
  ReferenceEvaluation e;
  const std::size_t total = rows.size();
  e.gaps.assign(width, 0);

  // Marks, gap counts, F1, F2, F5: column by column, counted exactly and made single-precision
  // at the end. With one row there is no pair, so the column is neither gapped nor unequal.
  std::int64_t identicalColumns = 0;
  std::int64_t gapFreeColumns = 0;
  std::int64_t gapCount = 0;
  for (std::size_t c = 0; c < width; ++c) {
    bool gapped = false;
    bool identical = true;
    for (std::size_t i = 0; i < total; ++i) {
      for (std::size_t j = i + 1; j < total; ++j) {
        if (rows[i][c] == '-' || rows[j][c] == '-') gapped = true;
        if (rows[i][c] != rows[j][c]) identical = false;
      }
    }
    if (gapped) {
      e.consensus.push_back('.');
      std::int64_t count = 0;
      for (std::size_t i = 0; i < total; ++i) count += rows[i][c] == '-';
      e.gaps[c] = count;
      gapCount += count;
    } else {
      ++gapFreeColumns;
      if (identical) {
        e.consensus.push_back('*');
        ++identicalColumns;
      } else {
        e.consensus.push_back(':');
      }
    }
  }

  e.F1 = static_cast<float>(identicalColumns);
  e.F2 = static_cast<float>(gapFreeColumns);
  e.F5 = static_cast<float>(gapCount);

  // F3: one exact integer sum over all columns and pairs, converted once.
  std::int64_t sum = 0;
  for (std::size_t c = 0; c < width; ++c) {
    for (std::size_t i = 0; i < total; ++i) {
      for (std::size_t j = i + 1; j < total; ++j) sum += referencePairScore(rows[i][c], rows[j][c]);
    }
  }
  e.F3 = static_cast<float>(sum);

  // F4: row 0 against every row, itself included; each row score is a 32-bit integer, added to
  // the float total row by row.
  for (std::size_t i = 0; i < total; ++i) {
    std::int32_t score = 0;
    for (std::size_t c = 0; c < width; ++c) score += referencePairScore(rows[0][c], rows[i][c]);
    e.F4 += static_cast<float>(score);
  }
  return e;
}

}  // namespace zorvi::testing
