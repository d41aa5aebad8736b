// zorvi-export: reads a report written by zorvi and writes its alignment in another format.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "export/command_line.h"
#include "export/confidence_reader.h"
#include "export/html_writer.h"
#include "export/names.h"
#include "export/output_file.h"
#include "export/report_reader.h"
#include "export/text_writers.h"
#include "zorvi/version.h"

namespace {

using namespace zorvi::exporting;

void complain(const std::string& what) { std::cerr << "zorvi-export: " << what << std::endl; }

// The writers report no failure themselves: a failed write is remembered by the stream's buffer
// and comes out in commit(). Only the HTML page uses `counts`, to pick its first colour scheme.
void write(const ExportAlignment& a, const ExportOptions& o, const std::vector<std::size_t>& counts,
           std::ostream& out) {
  switch (o.format) {
    case Format::kFasta: writeFasta(a, out); break;
    case Format::kClustal: writeClustal(a, out); break;
    case Format::kStockholm: writeStockholm(a, out); break;
    case Format::kPhylip: writePhylip(a, out); break;
    case Format::kHtml:
      // The title is the last path component alone, so a report given as "runs/a.txt" is titled
      // "a.txt".
      writeHtml(a, counts, std::filesystem::path(o.report).filename().string(), out);
      break;
  }
}

// Returns the exit status: 2 for a bad command line, 1 when the export fails, 0 otherwise;
// warnings leave it at 0.
int run(const std::vector<std::string>& args) {
  const ParsedCommandLine parsed = parseCommandLine(args);
  if (!parsed.ok) {
    complain(parsed.error);
    std::cerr << usageText();
    return 2;
  }
  const ExportOptions& o = parsed.options;
  if (o.help) {
    std::cout << usageText();
    return 0;
  }
  if (o.version) {
    std::cout << "zorvi-export " ZORVI_VERSION "\n";
    return 0;
  }
  // Must come before commit(), whose rename would put the export in the report's place. An empty
  // output name means standard output.
  if (!o.output.empty() && sameFile(o.report, o.output)) {
    complain(o.output + ": is the report being read; the output would replace it");
    return 1;
  }
  // The output is set up first, so that one that cannot be written fails before the report is
  // read; nothing reaches the target until the export is whole.
  OutputFile output(o.output);
  if (!output.ok()) {
    complain(output.error());
    return 1;
  }
  ReadResult read = readReportFile(o.report);
  if (!read.ok) {
    std::string message = o.report;
    if (read.line > 0) message.append(":").append(std::to_string(read.line));
    complain(message.append(": ").append(read.error));
    return 1;
  }
  // Only the formats with room for it carry the column confidence.
  if (o.format == Format::kStockholm || o.format == Format::kHtml) {
    ConfidenceResult confidence = readConfidence(o.report, read.alignment.width);
    if (!confidence.problem.empty()) complain("warning: " + confidence.problem);
    read.alignment.confidence = std::move(confidence.digits);
  }
  // One pass over the rows serves both the warning below and the page's choice of alphabet.
  const std::vector<std::size_t> counts = residueCounts(read.alignment);
  const std::size_t unwritable = unwritableResidues(counts);
  if (unwritable > 0) {
    std::string message = "warning: ";
    message.append(o.report).append(": ").append(std::to_string(unwritable));
    complain(message.append(" residue bytes outside printable ASCII (or < and >) written as X"));
  }
  write(read.alignment, o, counts, output.stream());
  // Every return before this point leaves an existing regular target untouched, as the destructor
  // of `output` removes the temporary file.
  if (!output.commit()) {
    std::string message = o.output.empty() ? std::string("standard output") : o.output;
    complain(message.append(": ").append(output.error()));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Catching here guarantees that the stack unwinds, so the temporary file is removed after an
    // exception too.
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    complain("not enough memory for this report");
  } catch (const std::exception& e) {
    complain(e.what());
  } catch (...) {
    complain("unexpected failure");
  }
  return 1;
}
