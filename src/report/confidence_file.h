#pragma once
// Writing the column confidence file beside the report (see report/confidence_format.h).

#include <cstdint>
#include <string>
#include <vector>

namespace zorvi {

enum class ConfidenceWrite {
  kWritten,
  kReportUnreadable,   // the report could not be read back for its checksum
  kNotWritten,         // the file could not be created or written; nothing half-written is left
  kWouldReplaceInput,  // its name reaches the input file, which is left alone
};

// The length and checksum of the file at `path`, as the REPORT line's fields; empty when it
// cannot be read to its end.
std::string reportDigestFields(const std::string& path);

// The whole text of a confidence file for the report whose REPORT fields are `reportFields`.
std::string confidenceText(const std::string& reportFields, int candidates,
                           const std::vector<std::int32_t>& support);

// Reads the report at `reportPath` back for its checksum and replaces the confidence file beside
// it as a whole, unless that name reaches the file at `inputPath`.
ConfidenceWrite writeConfidence(const std::string& reportPath, const std::string& inputPath,
                                int candidates, const std::vector<std::int32_t>& support);

}  // namespace zorvi
