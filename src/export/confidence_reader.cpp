#include "export/confidence_reader.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "report/confidence_format.h"

namespace zorvi::exporting {

namespace {

// Reads one line of at most 4096 bytes (the last may lack its line feed); false when the file
// holds no further line or the line is longer.
bool boundedLine(std::istream& in, std::string& line) {
  constexpr std::size_t kLongest = 4096;
  line.clear();
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    if (c == '\n') return true;
    if (line.size() == kLongest) return false;
    line.push_back(static_cast<char>(c));
  }
  return !line.empty();
}

ConfidenceResult refused(const std::string& name, const std::string& why) {
  return {std::string(), name + ": " + why + "; the column confidence is left out"};
}

}  // namespace

char confidenceDigit(long long share, long long candidates) {
  if (candidates <= 0 || share <= 0) return '0';
  const long long tenths = share * 10 / candidates;
  return static_cast<char>('0' + (tenths > 9 ? 9 : tenths));
}

ConfidenceResult readConfidence(const std::string& reportPath, std::size_t width) {
  const std::string name = confidence::companionName(reportPath);
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return {};
  // Only a regular file is opened: a FIFO would wait for a writer, a device never end.
  if (!S_ISREG(info.st_mode)) return refused(name, "cannot be read");
  std::ifstream in(name, std::ios::binary);
  if (!in) return refused(name, "cannot be read");
  // The four header lines are short; a longer line means another kind of file.
  std::string first, reportLine, candidatesLine, columnsLine;
  for (std::string* line : {&first, &reportLine, &candidatesLine, &columnsLine}) {
    if (!boundedLine(in, *line)) return refused(name, "not a confidence file");
  }
  if (first != confidence::kFirstLine) return refused(name, "not a confidence file");
  const std::string fields = confidence::fileDigestFields(reportPath);
  if (fields.empty() || reportLine != "REPORT " + fields) {
    return refused(name, "belongs to another report");
  }
  long long candidates = 0;
  long long columns = -1;
  if (std::sscanf(candidatesLine.c_str(), "CANDIDATES %lld", &candidates) != 1 || candidates < 1 ||
      std::sscanf(columnsLine.c_str(), "COLUMNS %lld", &columns) != 1 ||
      columns != static_cast<long long>(width)) {
    return refused(name, "does not match the report's columns");
  }
  ConfidenceResult result;
  result.digits.reserve(width);
  long long share = 0;
  while (in >> share) {
    if (share < 1 || share > candidates || result.digits.size() >= width) {
      return refused(name, "holds a value out of range");
    }
    result.digits += confidenceDigit(share, candidates);
  }
  if (in.bad() || !in.eof() || result.digits.size() != width) {
    return refused(name, "does not match the report's columns");
  }
  return result;
}

}  // namespace zorvi::exporting
