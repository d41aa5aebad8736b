// zorvi-export REPORT [-f FORMAT] [-o OUT]

#include "export/command_line.h"

#include <optional>

namespace zorvi::exporting {

// The match is exact and case-sensitive: "Clustal" or an empty name gives nullopt, which
// parseCommandLine turns into an "unknown format" refusal. A format added to the enum can be
// chosen with -f only once it has a line here, and the usage text lists the names separately.
std::optional<Format> formatNamed(const std::string& name) {
  if (name == "fasta") return Format::kFasta;
  if (name == "clustal") return Format::kClustal;
  if (name == "stockholm") return Format::kStockholm;
  if (name == "phylip") return Format::kPhylip;
  if (name == "html") return Format::kHtml;
  return std::nullopt;
}

namespace {

// Builds a fresh result, so ok stays false and the options are back at their defaults: whatever
// was parsed before the mistake does not reach the caller, only the message does.
ParsedCommandLine refuse(std::string error) {
  ParsedCommandLine parsed;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

// Walks the arguments once, left to right, and the first thing that settles the outcome ends the
// walk. Help or version returns at once, without needing a report and without looking at what
// follows, but a mistake standing earlier wins: "-f bad --help" is refused, while "--help -f bad"
// gives the help.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  ExportOptions& o = parsed.options;
  // Separate flags, because the option values cannot show whether an option was given: the format
  // already starts as kFasta, so "-f fasta -f html" would otherwise pass as a single choice.
  bool haveFormat = false, haveOutput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      parsed.ok = true;
      return parsed;
    }
    if (arg == "--version") {
      o.version = true;
      parsed.ok = true;
      return parsed;
    }
    if (arg == "-f" || arg == "-o") {
      // Checked before the index moves on, so the read of the value below stays inside args.
      if (i + 1 == args.size()) return refuse("missing value after " + arg);
      // The next argument is taken as the value whatever it looks like: "-o -h" names an output
      // file "-h", and "-f -o" is refused as the unknown format '-o'. Advancing i here keeps the
      // loop from reading the value again as an argument of its own.
      const std::string& value = args[++i];
      if (arg == "-f") {
        if (haveFormat) return refuse("-f given twice");
        const auto format = formatNamed(value);
        if (!format) return refuse("unknown format '" + value + "'");
        o.format = *format;
        haveFormat = true;
      } else {
        if (haveOutput) return refuse("-o given twice");
        // An empty output means standard output in ExportOptions, so an empty name let through
        // here would silently send the alignment there instead of to a file.
        if (value.empty()) return refuse("empty output file name after -o");
        o.output = value;
        haveOutput = true;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" has size 1 and does not get here; it is treated as a report name like any other
      // word.
      return refuse("unknown option '" + arg + "'");
    } else if (o.report.empty()) {
      // An empty report is the mark for "none seen yet", so an empty argument must be refused
      // here; stored, it would let a second name through as if it were the first.
      if (arg.empty()) return refuse("empty report file name");
      o.report = arg;
    } else {
      return refuse("more than one report given ('" + o.report + "', '" + arg + "')");
    }
  }
  // Only a walk that met neither help nor version gets this far, so those two work without a
  // report.
  if (o.report.empty()) return refuse("no report given");
  parsed.ok = true;
  return parsed;
}

// The format names and the default stated here are plain text, tied to formatNamed and
// ExportOptions only by hand, so a change there needs the same change here.
std::string usageText() {
  return "usage: zorvi-export REPORT [-f FORMAT] [-o OUT]\n"
         "Writes the alignment of a report written by zorvi in another format.\n"
         "  -f FORMAT  fasta (aligned FASTA, rows wrapped at 60 columns; the default),\n"
         "             clustal, stockholm, phylip (relaxed, sequential) or html (a page)\n"
         "  -o OUT     the file to write (created whole or not at all); without -o the\n"
         "             alignment goes to standard output\n"
         "  -h, --help this text\n"
         "  --version  the version\n"
         "Exit status: 0 done, 1 the report is unfit or the output cannot be written,\n"
         "2 a bad command line.\n";
}

}  // namespace zorvi::exporting
