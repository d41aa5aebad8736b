#pragma once
// One pass over the input through the shared line reader, for what zorvi-align needs beyond the
// counting pass: every header line whole, for aligned FASTA, and the line at fault when the
// counting pass finds the file unfit.

#include <cstddef>
#include <string>
#include <vector>

namespace zorvi::align_cli {

struct FastaScan {
  std::vector<std::string> headers;  // every line that starts with '>', without the line end
  // When the input is unfit: the 1-based line at fault (0: none in particular) and why.
  std::size_t faultLine = 0;
  std::string fault;
};

// Scans the file the readers open under `path` (which must be readable).
FastaScan scanFasta(const std::string& path);

}  // namespace zorvi::align_cli
