/*
 * Builds the companion file of a finished report and puts it in place. The report must already be
 * complete on disk, because its length and checksum are read back from there. They head the text
 * together with the counts, and the whole then replaces any earlier companion.
 */
#include "report/confidence_file.h"

#include <sys/stat.h>

#include <fstream>

#include "report/confidence_format.h"
#include "report/file_replace.h"

namespace zorvi {

std::string reportDigestFields(const std::string& path) {
  return confidence::fileDigestFields(path);
}

std::string confidenceText(const std::string& reportFields, int candidates,
                           const std::vector<std::int32_t>& support) {
  std::string out;
  out.reserve(64 + support.size() * 3);
  out.append(confidence::kFirstLine).append("\n");
  out.append("REPORT ").append(reportFields).append("\n");
  out.append("CANDIDATES ").append(std::to_string(candidates)).append("\n");
  out.append("COLUMNS ").append(std::to_string(support.size())).append("\n");
  for (std::size_t c = 0; c < support.size(); ++c) {
    out.append(std::to_string(support[c]));
    // A line ends after 70 values and after the last one: 71 columns give a full line and a line
    // of one value.
    out += (c + 1) % confidence::kPerLine == 0 || c + 1 == support.size() ? '\n' : ' ';
  }
  return out;
}

namespace {

// Compares device and inode, so links and other spellings of one path count as the same file.
// False when either cannot be examined, as when no companion exists yet.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

ConfidenceWrite writeConfidence(const std::string& reportPath, const std::string& inputPath,
                                int candidates, const std::vector<std::int32_t>& support) {
  const std::string name = confidence::companionName(reportPath);
  if (sameFile(name, inputPath)) return ConfidenceWrite::kWouldReplaceInput;
  const std::string fields = reportDigestFields(reportPath);
  if (fields.empty()) return ConfidenceWrite::kReportUnreadable;
  const std::string text = confidenceText(fields, candidates, support);
  return replaceFile(name, text) == ReplaceResult::kReplaced ? ConfidenceWrite::kWritten
                                                             : ConfidenceWrite::kNotWritten;
}

}  // namespace zorvi
