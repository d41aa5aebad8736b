// The FASTA reader: the constructor of the LCS engine.

#include <algorithm>

#include "lcs/plcs.h"
#include "run/console.h"
#include "run/fasta_format.h"
#include "run/line_reader.h"
#include "run/run_state.h"

namespace zorvi {

plcs::plcs() {
  RunState& s = state();
  const auto total = static_cast<std::size_t>(s.TOTAL);
  s.seq.assign(total, std::string());
  s.seqnam.assign(total, std::string());
  s.seqlen.assign(total, 0);
  s.sequences.assign(total, std::string());
  s.alcs.assign(total, std::string());

  LineReader reader(s.file_seq);
  if (!reader.ok()) {
    say("ERROR OPENING FILE: " + s.file_seq);
    s.inputUnreadable = true;
    return;
  }

  s.avg_len = 0;
  std::size_t i = 0;
  std::string line;
  // Sequence 0 starts at the first header; the counting pass has made sure that only a
  // byte-order mark and blank lines stand before it. A file that does not start so reads empty.
  const bool started = total > 0 && reader.firstHeader(line);
  if (started) s.seqnam[0] = headerName(line);
  while (started && reader.next(line)) {
    if (isHeaderLine(line)) {
      // A header beyond the counted ones ends the reading.
      if (i + 1 == total) break;
      s.avg_len += static_cast<float>(s.seqlen[i]);
      ++i;
      s.seqnam[i] = headerName(line);
    } else {
      residuesOfLine(line);
      s.sequences[i] += line;
      s.seqlen[i] = static_cast<int>(s.sequences[i].size());
    }
  }
  if (reader.failed()) {
    // A read that failed part way leaves the tables short of the file: as unreadable as a
    // file that cannot be opened.
    say("ERROR OPENING FILE: " + s.file_seq);
    s.inputUnreadable = true;
    return;
  }
  if (total == 0) return;
  s.avg_len += static_cast<float>(s.seqlen[i]);
  s.avg_len /= static_cast<float>(s.TOTAL);

  std::size_t width = 0;
  for (const std::string& name : s.seqnam) width = std::max(width, name.size());
  for (std::string& name : s.seqnam) name.resize(width, ' ');
}

}  // namespace zorvi
