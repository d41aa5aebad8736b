#pragma once
// The column confidence file zorvi may write beside a report (report/confidence_format.h), read
// as one digit per column for the formats that have room for it.

#include <cstddef>
#include <string>

namespace zorvi::exporting {

struct ConfidenceResult {
  // One digit per column: the share of candidates holding the column, in tenths (9 for 90% up
  // to all of them). Empty when there is no usable file.
  std::string digits;
  // Why a file beside the report was not used (empty when there is none, or it was used).
  std::string problem;
};

// The share of candidates holding each column of `share` out of `candidates`, as a digit.
char confidenceDigit(long long share, long long candidates);

// Reads the confidence file of the report at `reportPath`, whose alignment has `width` columns.
// A file that is missing gives nothing; one that is malformed, or belongs to another report (its
// length and checksum differ from this report's), gives nothing and says why.
ConfidenceResult readConfidence(const std::string& reportPath, std::size_t width);

}  // namespace zorvi::exporting
