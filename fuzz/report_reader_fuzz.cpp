// Feeds arbitrary bytes to the report reader: it must refuse or read them without a crash, a
// hang or an unbounded allocation, and what it reads must hold together.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "export/report_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const zorvi::exporting::ReadResult read = zorvi::exporting::readReport(in, size);
  if (!read.ok) return 0;
  const zorvi::exporting::ExportAlignment& a = read.alignment;
  // Every row, and the consensus of a multi-row report, spans the full width.
  for (std::size_t r = 0; r < a.rows.rows(); ++r) {
    if (a.row(r).size() != a.width) std::abort();
  }
  if (a.width > 0 && a.nseq > 1 && a.consensus.size() != a.width) std::abort();
  if (a.width > 0 && (a.names.size() != a.nseq || a.rows.rows() != a.nseq)) std::abort();
  return 0;
}
