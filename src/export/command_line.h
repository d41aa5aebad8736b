#pragma once
// The command line of zorvi-export.

#include <optional>
#include <string>
#include <vector>

namespace zorvi::exporting {

enum class Format { kFasta, kClustal, kStockholm, kPhylip, kHtml };

// The format of a `-f` name (fasta, clustal, stockholm, phylip, html); none for another name.
std::optional<Format> formatNamed(const std::string& name);

struct ExportOptions {
  std::string report;  // the report to read
  std::string output;  // the file to write; empty: standard output
  Format format = Format::kFasta;
  bool help = false;     // -h or --help: print the usage text and stop
  bool version = false;  // --version: print the version and stop
};

struct ParsedCommandLine {
  bool ok = false;
  ExportOptions options;
  std::string error;  // when not ok: what is wrong, one line
};

// Parses the arguments after the program name: REPORT [-f FORMAT] [-o OUT], in any order.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// The usage text, ending in a newline.
std::string usageText();

}  // namespace zorvi::exporting
