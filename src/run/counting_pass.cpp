#include "run/counting_pass.h"

#include <climits>

#include "run/console.h"
#include "run/fasta_format.h"
#include "run/line_reader.h"
#include "run/run_state.h"
#include "run/usage.h"

namespace zorvi {

std::optional<int> countHeaders(const std::string& path) {
  LineReader reader(path);
  return countHeaders(reader);
}

std::optional<int> countHeaders(LineReader& reader) {
  if (!reader.ok()) return std::nullopt;
  std::string line;
  if (!reader.firstHeader(line)) return 0;
  int count = 1;
  while (reader.next(line)) {
    if (isHeaderLine(line) && count < INT_MAX) ++count;
  }
  // A file whose reading failed part way is as unreadable as one that cannot be opened.
  if (reader.failed()) return std::nullopt;
  // A zero byte anywhere means the file is not text, let alone FASTA.
  return reader.sawZeroByte() ? 0 : count;
}

int getTOTAL() {
  RunState& s = state();
  const std::optional<int> count = countHeaders(s.file_seq);
  if (!count) {
    if (s.my_id == 0) {
      msg();
      say("ERROR OPENING FILE: " + s.file_seq);
    }
    return -1;
  }
  if (*count < 1) {
    if (s.my_id == 0) {
      msg();
      say("SEQUENCES IN A FILE MUST BE IN FASTA FORMAT !!!");
      say("");
    }
    return -1;
  }
  s.TOTAL = *count;
  return 0;
}

}  // namespace zorvi
