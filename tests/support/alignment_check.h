#pragma once
// The invariant checker for any alignment a test produces.

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zorvi::testing {

// Checks the rows 0 to TOTAL-1 of aChromo: one length (max_MSA when `widthIsMaxMsa`), each row
// read without gaps spells `sequences[i]`, and, when `noAllGapColumns`, no column is '-' in
// every row.
::testing::AssertionResult alignmentIsSound(const std::vector<std::string>& sequences,
                                            bool noAllGapColumns, bool widthIsMaxMsa = true);

// The row without its gaps.
std::string withoutGaps(const std::string& row);

}  // namespace zorvi::testing
