/*
 * Delivers the result of a finished run: the report first, if one is wanted, then the alignment in
 * the chosen format. The alignment is copied out of the shared run state into an ExportAlignment,
 * which the format writers take, and counts as delivered only once the output file is committed. A
 * failure ends the work with a message in error; a report already replaced by then stays.
 */
#include "align_cli/result_writer.h"

#include <signal.h>

#include <cstring>

#include "export/html_writer.h"
#include "export/names.h"
#include "export/output_file.h"
#include "export/text_writers.h"
#include "report/file_replace.h"
#include "report/report_text.h"
#include "run/fasta_format.h"
#include "run/run_state.h"

namespace zorvi::align_cli {

namespace {

using exporting::ExportAlignment;
using exporting::Format;

// While files are being written, the signals that end a run wait, so that a temporary file
// beside a target is always renamed or removed before the process ends.
class EndingSignalsHeld {
 public:
  explicit EndingSignalsHeld(bool hold) : held_(hold) {
    if (!held_) return;
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before_);
  }
  // Puts back the mask found at the start instead of unblocking the four signals, so one that was
  // blocked before stays blocked.
  ~EndingSignalsHeld() {
    if (held_) ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  bool held_;
  sigset_t before_{};
};

void write(const ExportAlignment& a, const ResultTarget& target, std::ostream& out) {
  switch (target.format) {
    case Format::kFasta: exporting::writeFasta(a, out); break;
    case Format::kClustal: exporting::writeClustal(a, out); break;
    case Format::kStockholm: exporting::writeStockholm(a, out); break;
    case Format::kPhylip: exporting::writePhylip(a, out); break;
    case Format::kHtml: exporting::writeHtml(a, target.title, out); break;
  }
}

}  // namespace

// Rows 0 to nseq - 1 of aChromo are the sequences, and the row after them is the consensus.
// Headers are matched to rows by position, so they must come in input order; a row without a
// header gets an empty one.
ExportAlignment alignmentFromState(const std::vector<std::string>& headers, bool wholeHeaders) {
  const RunState& s = state();
  ExportAlignment a;
  a.nseq = static_cast<std::size_t>(s.TOTAL);
  a.width = static_cast<std::size_t>(s.max_MSA);
  a.headerLine = reportHeaderLine();
  a.avgLen = reportAverageLength();
  a.scoreLine = reportScoreLine();
  a.names.reserve(a.nseq);
  for (std::size_t r = 0; r < a.nseq; ++r) {
    const std::string header = r < headers.size() ? headers[r] : std::string();
    a.names.push_back(wholeHeaders ? header : headerName(header));
  }
  a.rows.reset(a.nseq, a.width);
  for (std::size_t r = 0; r < a.nseq; ++r) {
    const std::string& row = s.aChromo[r];
    // The smaller length keeps the copy inside both the source row and the width of the target
    // row.
    std::memcpy(a.rows.at(r), row.data(), std::min(row.size(), a.width));
  }
  a.rows.setWidth(a.width);
  // A single sequence gets no consensus, and the row after it is not read.
  if (a.nseq > 1) a.consensus = s.aChromo[a.nseq].substr(0, a.width);
  return a;
}

bool writeResult(const ResultTarget& target, const std::vector<std::string>& headers,
                 std::string& error) {
  // Declared before the output file so that it is destroyed after it: the signals are still held
  // while OutputFile cleans up on an early return.
  const EndingSignalsHeld held(!target.output.empty() || !target.report.empty());
  if (!target.report.empty()) {
    switch (replaceFileInPieces(target.report, writeReportPieces)) {
      case ReplaceResult::kReplaced: break;
      case ReplaceResult::kNotCreated:
        error = target.report + ": cannot create the report";
        return false;
      case ReplaceResult::kNotWritten:
        error = target.report + ": cannot write the report";
        return false;
    }
  }
  // FASTA carries the header lines whole; the other formats get the shorter name from headerName.
  const ExportAlignment a = alignmentFromState(headers, target.format == Format::kFasta);
  exporting::OutputFile output(target.output);
  if (!output.ok()) {
    error = output.error();
    return false;
  }
  write(a, target, output.stream());
  if (!output.commit()) {
    error = (target.output.empty() ? std::string("standard output") : target.output) + ": " +
            output.error();
    return false;
  }
  return true;
}

}  // namespace zorvi::align_cli
