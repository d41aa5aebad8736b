/*
 * Compares the alignment in the shared run state with the sequences a test expects, and returns
 * the first broken rule as a gtest failure with its details. Row counts are checked first, then
 * widths and letters, then columns, because the later steps index rows and columns that the
 * earlier ones have proved to exist.
 */
#include "support/alignment_check.h"

#include "run/run_state.h"

namespace zorvi::testing {

std::string withoutGaps(const std::string& row) {
  std::string letters;
  for (char ch : row) {
    if (ch != '-') letters.push_back(ch);
  }
  return letters;
}

::testing::AssertionResult alignmentIsSound(const std::vector<std::string>& sequences,
                                            bool noAllGapColumns, bool widthIsMaxMsa) {
  const RunState& s = state();
  if (static_cast<int>(sequences.size()) != s.TOTAL) {
    return ::testing::AssertionFailure()
           << "expected " << sequences.size() << " rows, TOTAL is " << s.TOTAL;
  }
  // More rows than TOTAL are accepted, and the extra ones are not looked at.
  if (static_cast<int>(s.aChromo.size()) < s.TOTAL) {
    return ::testing::AssertionFailure() << "aChromo has only " << s.aChromo.size() << " rows";
  }
  // With no rows the width is 0, and max_MSA must then be 0 too if it is compared.
  const std::size_t width = s.TOTAL > 0 ? s.aChromo[0].size() : 0;
  if (widthIsMaxMsa && static_cast<std::int64_t>(width) != s.max_MSA) {
    return ::testing::AssertionFailure()
           << "row 0 has " << width << " columns, max_MSA is " << s.max_MSA;
  }
  for (int i = 0; i < s.TOTAL; ++i) {
    if (s.aChromo[i].size() != width) {
      return ::testing::AssertionFailure()
             << "row " << i << " has length " << s.aChromo[i].size() << ", row 0 has " << width;
    }
    // Both sides lose their gaps, so an expected sequence may contain some itself: A-C matches the
    // row AC-.
    if (withoutGaps(s.aChromo[i]) != withoutGaps(sequences[i])) {
      return ::testing::AssertionFailure()
             << "row " << i << " '" << s.aChromo[i] << "' does not spell '" << sequences[i] << "'";
    }
  }
  if (noAllGapColumns) {
    for (std::size_t c = 0; c < width; ++c) {
      bool allGaps = s.TOTAL > 0;
      // Stops at the first row with a letter in this column.
      for (int i = 0; i < s.TOTAL && allGaps; ++i) allGaps = s.aChromo[i][c] == '-';
      if (allGaps) return ::testing::AssertionFailure() << "column " << c << " is all gaps";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zorvi::testing
