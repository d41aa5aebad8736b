// The report file: header line, the alignment in blocks of n_res columns with the consensus row
// under each block, and the score line.

#include <cmath>

#include "align/population.h"
#include "report/file_replace.h"
#include "report/number_format.h"
#include "run/console.h"
#include "run/run_state.h"
#include "zorvi/version.h"

namespace zorvi {

namespace {

// A percentage of the width, formed in single precision; 0 for an empty alignment.
float percentOfWidth(float value, std::int64_t width) {
  if (width == 0) return 0.0f;
  return value * 100.0f / static_cast<float>(width);
}

std::string reportText() {
  const RunState& s = state();
  std::string out;
  out += "Zorvi_v." ZORVI_VERSION " by Zorvi developers, Nseq=" + std::to_string(s.TOTAL) +
         ", AvgLen=" + formatFloat(std::round(s.avg_len)) + "\n";
  const std::size_t width = static_cast<std::size_t>(s.max_MSA);
  const std::size_t block = static_cast<std::size_t>(s.n_res);
  const std::string indent(s.seqnam.empty() ? 1 : s.seqnam[0].size() + 1, ' ');
  // The whole text is reserved at once: grown by doubling, a report of a large alignment would
  // briefly take about three times its size.
  std::size_t names = 0;
  for (int r = 0; r < s.TOTAL; ++r) names += s.seqnam[r].size() + 2;
  const std::size_t blocks = block > 0 ? (width + block - 1) / block : 0;
  const std::size_t rowsPerBlock = static_cast<std::size_t>(s.TOTAL) + (s.TOTAL > 1 ? 1 : 0);
  out.reserve(out.size() + blocks * (names + indent.size() + 1) + width * rowsPerBlock + 256);
  for (std::size_t q = 0; q < width; q += block) {
    const std::size_t columns = std::min(block, width - q);
    for (int r = 0; r < s.TOTAL; ++r) {
      out += s.seqnam[r];
      out += ' ';
      out.append(s.aChromo[r], q, columns);
      out += '\n';
    }
    if (s.TOTAL > 1) {
      out += indent;
      out.append(s.aChromo[s.TOTAL], q, columns);
      out += '\n';
    }
  }
  out += "LCS=" + std::to_string(s.LLCS);
  out += "  ID=" + formatFloat(s.F1) + "/" + formatFloat(percentOfWidth(s.F1, s.max_MSA)) + "%";
  out += "  SY=" + formatFloat(s.F2) + "/" + formatFloat(percentOfWidth(s.F2, s.max_MSA)) + "%";
  out += "  SP=" + formatFloat(s.F3);
  out += "  PWS=" + formatFloat(s.F4);
  out += "  NG=" + formatFloat(s.F5);
  out += "\n";
  return out;
}

}  // namespace

bool Population::displayPopulationF(const std::string&, int) {
  const RunState& s = state();
  switch (replaceFile(s.file_msa, reportText())) {
    case ReplaceResult::kReplaced:
      say("");
      return true;
    case ReplaceResult::kNotCreated:
      say("ERROR CREATING OUTPUT FILE !!!" + s.file_msa);
      return false;
    case ReplaceResult::kNotWritten:
      break;
  }
  say("ERROR WRITING OUTPUT FILE !!!" + s.file_msa);
  return false;
}

}  // namespace zorvi
