#pragma once
// The chosen alignment, as the run state holds it, written through the export writers.

#include <string>
#include <vector>

#include "export/alignment.h"
#include "export/command_line.h"

namespace zorvi::align_cli {

// The alignment of the run state (aChromo, the scores, the header and score lines of the
// report) for the export writers. Row r is named by headers[r]: the whole line when
// `wholeHeaders`, else its name (up to the first space).
exporting::ExportAlignment alignmentFromState(const std::vector<std::string>& headers,
                                              bool wholeHeaders);

struct ResultTarget {
  std::string output;  // empty: standard output
  exporting::Format format = exporting::Format::kFasta;
  std::string report;  // zorvi's report as well, when not empty
  std::string title;   // the page's title (html)
};

// Writes the report (when asked) and the output, each whole or not at all. False, with `error`
// set to one line naming the file and the cause, when one of them could not be written.
bool writeResult(const ResultTarget& target, const std::vector<std::string>& headers,
                 std::string& error);

}  // namespace zorvi::align_cli
