#pragma once
// The command line of zorvi-align: zorvi-align [options] IN [-o OUT].

#include <optional>
#include <string>
#include <vector>

#include "export/command_line.h"

namespace zorvi::align_cli {

using exporting::Format;

enum class Method {
  kAccurate,  // the profile-aligned start and guarded operator moves
  kLcs,       // the backbone start with the operators alone, as zorvi runs by default
};

struct AlignOptions {
  std::string input;             // a file name, or "-" for standard input
  std::string output;            // empty: standard output
  std::optional<Format> format;  // as given with -f
  Method method = Method::kAccurate;
  int generations = 5;
  std::optional<unsigned> seed;  // unset: the clock's second, as zorvi seeds
  int threads = 0;               // 0: the cores this process may use
  std::string report;            // also write zorvi's report here when not empty
  bool quiet = false;
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  bool ok = false;
  AlignOptions options;
  std::string error;  // when not ok: what is wrong, one line
};

// Parses the arguments after the program name. Options may stand anywhere; "--" ends them.
// Every option with a value takes it as the next argument or after '=' (--seed=7).
ParsedOptions parseOptions(const std::vector<std::string>& args);

// The format to write: the one given with -f, else the one OUT's extension names, else FASTA.
Format outputFormat(const AlignOptions& options);

// The usage text, ending in a newline.
std::string usageText();

}  // namespace zorvi::align_cli
