/*
 * Reads a file line by line, collecting its header lines and noting a fault with its line number,
 * and scans on to the end even after a fault.
 */
#include "align_cli/fasta_scan.h"

#include "run/fasta_format.h"
#include "run/line_reader.h"

namespace zorvi::align_cli {

FastaScan scanFasta(const std::string& path) {
  FastaScan scan;
  LineReader reader(path);
  std::string line;
  std::size_t number = 0;
  bool zeroSeen = false;
  while (reader.next(line)) {
    ++number;
    // A zero byte replaces a fault noted earlier, as fault is not tested here; zeroSeen keeps the
    // line number at the first sighting.
    if (!zeroSeen && reader.sawZeroByte()) {
      zeroSeen = true;
      scan.faultLine = number;
      scan.fault = "holds a zero byte: not a text file";
    }
    if (isHeaderLine(line)) {
      scan.headers.push_back(line);
    } else if (scan.headers.empty() && !isBlankLine(line) && scan.fault.empty()) {
      scan.faultLine = number;
      scan.fault = "not FASTA: a line other than a blank one stands before the first '>' line";
    }
  }
  if (scan.headers.empty() && scan.fault.empty()) {
    scan.fault = number == 0 ? "is empty: no sequence in it" : "not FASTA: no line starts with '>'";
  }
  return scan;
}

}  // namespace zorvi::align_cli
