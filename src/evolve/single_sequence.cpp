// The run for an input of one sequence: no backbone and no generations, just the row, its
// scores and the report.

#include "evolve/evolution.h"
#include "run/console.h"
#include "run/fasta_format.h"
#include "run/line_reader.h"
#include "run/run_state.h"

namespace zorvi {

// Every residue line belongs to the one sequence, wherever it stands; a later '>' line is
// skipped rather than starting another sequence.
Population::Population(double) {
  RunState& s = state();
  const auto total = static_cast<std::size_t>(s.TOTAL);
  s.seqnam.assign(total, std::string());
  s.seqlen.assign(total, 0);
  s.aChromo.assign(total + 1, std::string());
  s.seq.assign(total, std::string());

  LineReader reader(s.file_seq);
  if (!reader.ok()) {
    say("ERROR OPENING FILE: " + s.file_seq);
    s.inputUnreadable = true;
    return;
  }
  s.avg_len = 0;
  std::string line;
  // The sequence starts at the first header, after a byte-order mark and blank lines.
  if (total > 0 && reader.firstHeader(line)) {
    s.seqnam[0] = headerName(line);
    while (reader.next(line)) {
      if (isHeaderLine(line)) continue;
      residuesOfLine(line);
      s.seq[0] += line;
    }
    s.aChromo[0] = s.seq[0];
    s.seqlen[0] = static_cast<int>(s.aChromo[0].size());
  }
  if (reader.failed()) {
    // A read that failed part way: the row is not the file's sequence.
    say("ERROR OPENING FILE: " + s.file_seq);
    s.inputUnreadable = true;
    return;
  }
  const std::size_t width = total > 0 ? s.aChromo[0].size() : 0;
  s.max_MSA = static_cast<std::int64_t>(width);
  s.avg_len = static_cast<float>(width);
  s.min_len = static_cast<float>(width);
}

RunEnd GAo() {
  Population pop(0.0);
  if (state().inputUnreadable) return RunEnd::kUnreadable;
  pop.evaluatePopulation(0);
  return deliverAlignment(pop, 0);
}

}  // namespace zorvi
