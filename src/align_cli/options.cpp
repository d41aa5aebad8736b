/*
 * Turns the arguments into one AlignOptions value or a one-line complaint, without printing or
 * opening a file. A first pass looks for help and version alone; a second takes each argument as
 * the input, the end mark, a flag or an option with its value, and stops at the first fault. The
 * format stays unset unless it was given, and outputFormat settles it afterwards, once the output
 * name is known.
 */
#include "align_cli/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>

namespace zorvi::align_cli {

namespace {

// A whole decimal number within [low, high]; nothing for any other text ("+3", "3x", " 3").
std::optional<std::int64_t> wholeNumber(const std::string& text, std::int64_t low,
                                        std::int64_t high) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Each test stops a different text: from_chars takes neither a space nor a plus sign, reports a
  // number too large for 64 bits as an error, and leaves stop short of end for "3x". It does
  // accept a minus sign, so the range has to turn negative numbers away.
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// The options in the result keep their defaults, so nothing parsed before the fault reaches the
// caller.
ParsedOptions refuse(std::string error) {
  ParsedOptions parsed;
  parsed.error = std::move(error);
  return parsed;
}

// The options that take a value, by every name they go by.
bool takesValue(const std::string& name) {
  // A name added here also needs a branch in the chain at the end of parseOptions, which has no
  // final else: without one, the option and its value would be accepted and ignored.
  static const char* const kNames[] = {"-o",        "--output",      "-f",       "--format",
                                       "-g",        "--generations", "--method", "--seed",
                                       "--threads", "--report"};
  return std::any_of(std::begin(kNames), std::end(kNames),
                     [&](const char* n) { return name == n; });
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  AlignOptions& o = parsed.options;
  bool haveInput = false, optionsEnded = false;
  std::vector<std::string> seen;  // options given so far, to refuse one given twice
  // Asking for help or the version is answered whatever else the line holds.
  for (const std::string& arg : args) {
    // What follows the end mark is a file name, even when it reads "-h".
    if (arg == "--") break;
    o.help = o.help || arg == "-h" || arg == "--help";
    o.version = o.version || arg == "-V" || arg == "--version";
  }
  if (o.help || o.version) {
    // Help wins when both are asked for, so at most one of the two flags leaves here set.
    o.version = o.version && !o.help;
    parsed.ok = true;
    return parsed;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // A lone "-" is too short to be an option and so becomes the input name for standard input.
    // After the end mark, a name such as "-x.fa" is an input too.
    const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (!isOption) {
      if (!optionsEnded && arg == "--") {
        optionsEnded = true;
        continue;
      }
      if (haveInput) return refuse("more than one input given ('" + o.input + "', '" + arg + "')");
      if (arg.empty()) return refuse("empty input file name");
      o.input = arg;
      haveInput = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    const std::size_t equals = arg.find('=');
    // Only long names are split, and at the first '=': "--output=a=b" gives the value "a=b", while
    // "-o=x" stays whole and is refused as unknown. hasValue keeps "--output=" apart from
    // "--output": the first has an empty value, the second takes the next argument.
    if (arg.starts_with("--") && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
      hasValue = true;
    }
    // Not entered in seen, so repeating it does no harm.
    if (arg == "-q" || arg == "--quiet") {
      if (hasValue) return refuse(arg + " takes no value");
      o.quiet = true;
      continue;
    }
    // Quotes args[i] because arg may have lost its '=' part by now.
    if (!takesValue(arg)) return refuse("unknown option '" + args[i] + "'");
    if (!hasValue) {
      if (i + 1 == args.size()) return refuse("missing value after " + arg);
      // The next argument is taken whatever it looks like, so "-o -q" names a file "-q". Moving i
      // on keeps the loop from reading the value again as an argument.
      value = args[++i];
    }
    // Short and long names of one option count as the same option.
    std::string key = arg;
    // The branches below test the long names alone, so a short name must be mapped here first.
    if (key == "-o") key = "--output";
    if (key == "-f") key = "--format";
    if (key == "-g") key = "--generations";
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return refuse(arg + " given twice");
    seen.push_back(key);

    if (key == "--output") {
      if (value.empty()) return refuse("empty output file name after " + arg);
      o.output = value;
    } else if (key == "--format") {
      o.format = exporting::formatNamed(value);
      if (!o.format) {
        return refuse("unknown format '" + value + "' (fasta, clustal, stockholm, phylip, html)");
      }
    } else if (key == "--generations") {
      const auto n = wholeNumber(value, 1, 99);
      if (!n) return refuse("generations must be a whole number from 1 to 99, not '" + value + "'");
      o.generations = static_cast<int>(*n);
    } else if (key == "--method") {
      if (value == "accurate") {
        o.method = Method::kAccurate;
      } else if (value == "lcs") {
        o.method = Method::kLcs;
      } else {
        return refuse("unknown method '" + value + "' (accurate, lcs)");
      }
    } else if (key == "--seed") {
      // UINT_MAX fits in the 64-bit result, so the cast below loses nothing. Zero is a seed like
      // the others, which is why an unset seed is an empty optional and not 0.
      const auto n = wholeNumber(value, 0, UINT_MAX);
      if (!n)
        return refuse("seed must be a whole number from 0 to " + std::to_string(UINT_MAX) +
                      ", not '" + value + "'");
      o.seed = static_cast<unsigned>(*n);
    } else if (key == "--threads") {
      // Starts at 1 because 0 in AlignOptions stands for the cores the process may use.
      const auto n = wholeNumber(value, 1, 4096);
      if (!n) return refuse("threads must be a whole number from 1 to 4096, not '" + value + "'");
      o.threads = static_cast<int>(*n);
    } else if (key == "--report") {
      if (value.empty()) return refuse("empty report file name after " + arg);
      o.report = value;
    }
  }
  // Can only be told after the loop, since the input may stand after the options.
  if (!haveInput) return refuse("no input given");
  parsed.ok = true;
  return parsed;
}

Format outputFormat(const AlignOptions& options) {
  if (options.format) return *options.format;
  const std::string& out = options.output;
  const std::size_t dot = out.rfind('.');
  const std::size_t slash = out.rfind('/');
  // A dot before the last slash belongs to a folder: in "run.d/out" the dot is at 3 and the slash
  // at 5, so there is no extension. An empty output name has no dot either and gives FASTA.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return Format::kFasta;
  }
  std::string extension = out.substr(dot + 1);
  // "OUT.ALN" counts as "aln". The cast to unsigned char is needed because tolower is undefined
  // for negative values other than EOF.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "aln" || extension == "clustal") return Format::kClustal;
  if (extension == "sto" || extension == "stk") return Format::kStockholm;
  if (extension == "phy") return Format::kPhylip;
  if (extension == "html") return Format::kHtml;
  return Format::kFasta;  // .fa .fasta .afa .fas, and every other name
}

// The ranges, defaults and extensions are written out by hand here and must change together with
// parseOptions, AlignOptions and outputFormat.
std::string usageText() {
  return "Usage: zorvi-align [options] IN [-o OUT]\n"
         "       mpiexec -n <ranks> zorvi-align [options] IN [-o OUT]\n"
         "\n"
         "Aligns the sequences of the FASTA file IN (gzip-compressed or not; - reads standard\n"
         "input) and writes the alignment to OUT, or to standard output.\n"
         "\n"
         "Options:\n"
         "  -o, --output OUT     write the alignment to OUT, whole or not at all\n"
         "  -f, --format FMT     fasta, clustal, stockholm, phylip or html (default: from OUT's\n"
         "                       extension: .fa .fasta .afa .fas, .aln .clustal, .sto .stk,\n"
         "                       .phy, .html; else fasta)\n"
         "      --method M       accurate (the default) or lcs (the backbone start alone)\n"
         "  -g, --generations N  generations of gap-shift operators, 1 to 99 (default 5)\n"
         "      --seed S         seed of the random strides (default: the clock's second)\n"
         "      --threads N      threads per process (default: the cores it may use)\n"
         "      --report FILE    also write zorvi's report to FILE\n"
         "  -q, --quiet          no progress and no summary on standard error\n"
         "  -h, --help           this text\n"
         "  -V, --version        the version\n"
         "\n"
         "Exit status: 0 done, 1 the input is unfit or the output cannot be written,\n"
         "2 a bad command line.\n";
}

}  // namespace zorvi::align_cli
