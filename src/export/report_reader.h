#pragma once
// Reading a report written by zorvi into one in-memory alignment, strictly: anything that is not
// such a report is refused with the line at fault.

#include <cstddef>
#include <istream>
#include <string>

#include "export/alignment.h"

namespace zorvi::exporting {

struct ReadResult {
  bool ok = false;
  ExportAlignment alignment;  // filled when ok
  std::size_t line = 0;       // when not ok: the 1-based line at fault (0: the file as a whole)
  std::string error;          // when not ok: what is wrong, one line
};

// Reads a whole report from `in`. `sizeHint` is the byte size of the input when known (0
// otherwise); it only lets the rows be allocated once. A line longer than any line of the
// report can be (a header past 64 KiB, a block line past the name column and 70 columns, a
// score line past 256 bytes) is refused before the rest of it is read.
ReadResult readReport(std::istream& in, std::size_t sizeHint = 0);

// Reads the report in the named file. Only a regular file is read: a folder, a pipe, a device
// or a socket is refused at once, as is a file that cannot be opened (line 0 and the reason);
// a failed read is reported as such, never taken for the end of the file.
ReadResult readReportFile(const std::string& path);

}  // namespace zorvi::exporting
