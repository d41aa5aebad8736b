// zorvi-align's command line: what each argument list gives, what it refuses, and the output
// format chosen from -f or from the output's extension.

#include "align_cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvi::align_cli {
namespace {

// Splits on spaces alone, without quoting. The space added to the line flushes the last word, and
// runs of spaces give no empty word, so tests that need an empty argument pass a vector instead.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string word;
  for (char c : line + ' ') {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      out.push_back(word);
      word.clear();
    }
  }
  return out;
}

TEST(AlignOptions, AcceptedCommandLinesGiveTheirSettings) {
  // A line that leaves a setting out expects its default: 5 generations, the accurate method, 0
  // threads, and empty output and report names.
  struct Case {
    const char* line;
    const char* input;
    const char* output;
    Method method;
    int generations;
    // Wider than 32 bits, so that -1 can stand beside the largest seed accepted, 4294967295.
    long long seed;  // -1: none given
    int threads;
    const char* report;
    bool quiet;
  };
  // A lone "-" is an input name, not an option, and after "--" even a word with a leading dash is
  // one. Long options take their value as the next word or after "=".
  const std::vector<Case> cases = {
      {"in.fa", "in.fa", "", Method::kAccurate, 5, -1, 0, "", false},
      {"- -o out.fa", "-", "out.fa", Method::kAccurate, 5, -1, 0, "", false},
      {"-o out.aln in.fa", "in.fa", "out.aln", Method::kAccurate, 5, -1, 0, "", false},
      {"--method lcs -g 12 in.fa", "in.fa", "", Method::kLcs, 12, -1, 0, "", false},
      {"--method=accurate --generations=1 in.fa", "in.fa", "", Method::kAccurate, 1, -1, 0, "",
       false},
      {"-g 99 --seed 0 in.fa", "in.fa", "", Method::kAccurate, 99, 0, 0, "", false},
      {"--seed=4294967295 --threads 3 in.fa", "in.fa", "", Method::kAccurate, 5, 4294967295LL, 3,
       "", false},
      {"in.fa --report r.zorvi -q", "in.fa", "", Method::kAccurate, 5, -1, 0, "r.zorvi", true},
      {"--quiet --output=x.sto in.fa", "in.fa", "x.sto", Method::kAccurate, 5, -1, 0, "", true},
      {"-q -- -dash.fa", "-dash.fa", "", Method::kAccurate, 5, -1, 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ParsedOptions parsed = parseOptions(words(c.line));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const AlignOptions& o = parsed.options;
    EXPECT_EQ(o.input, c.input);
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.method, c.method);
    EXPECT_EQ(o.generations, c.generations);
    // Seed 0 is a given seed and must stay distinct from none, hence the check of has_value rather
    // than of the value.
    EXPECT_EQ(o.seed.has_value(), c.seed >= 0);
    if (o.seed) {
      EXPECT_EQ(static_cast<long long>(*o.seed), c.seed);
    }
    EXPECT_EQ(o.threads, c.threads);
    EXPECT_EQ(o.report, c.report);
    EXPECT_EQ(o.quiet, c.quiet);
  }
}

// The line "-x --help" would be refused for its unknown option, so the parser may not stop at the
// first error before it has looked for help. Neither help nor version needs an input.
TEST(AlignOptions, HelpAndVersionWinOverEverythingElse) {
  for (const char* line : {"-h", "--help", "in.fa --help", "-x --help"}) {
    const ParsedOptions parsed = parseOptions(words(line));
    EXPECT_TRUE(parsed.ok && parsed.options.help) << line;
  }
  for (const char* line : {"-V", "--version", "in.fa -V"}) {
    const ParsedOptions parsed = parseOptions(words(line));
    EXPECT_TRUE(parsed.ok && parsed.options.version) << line;
  }
}

TEST(AlignOptions, RefusedCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Bounds are tried just outside the range: generations 0 and 100, and seed 4294967296, one above
  // the largest accepted. Numbers must be digits throughout, so "12x" and "+3" fail. The word
  // after an option is its value even with a dash, so "--seed -1" is a bad seed, and "-o out.fa"
  // still lacks an input. -o and --output count as one option when given twice.
  const std::vector<Case> cases = {
      {{}, "no input given"},
      {{"-o", "out.fa"}, "no input given"},
      {{"a.fa", "b.fa"}, "more than one input"},
      {{""}, "empty input file name"},
      {{"-x", "in.fa"}, "unknown option '-x'"},
      {{"--seed"}, "missing value after --seed"},
      {{"in.fa", "-o"}, "missing value after -o"},
      {{"in.fa", "-o", ""}, "empty output file name"},
      {{"in.fa", "-o", "a", "--output", "b"}, "given twice"},
      {{"in.fa", "-f", "nexus"}, "unknown format 'nexus'"},
      {{"in.fa", "--method", "fast"}, "unknown method 'fast'"},
      {{"in.fa", "-g", "0"}, "1 to 99, not '0'"},
      {{"in.fa", "-g", "100"}, "1 to 99"},
      {{"in.fa", "-g", "12x"}, "1 to 99, not '12x'"},
      {{"in.fa", "-g", "+3"}, "1 to 99"},
      {{"in.fa", "--seed", "-1"}, "seed must be"},
      {{"in.fa", "--seed", "4294967296"}, "seed must be"},
      {{"in.fa", "--threads", "0"}, "threads must be"},
      {{"in.fa", "--report", ""}, "empty report file name"},
      {{"in.fa", "-q=1"}, "unknown option '-q=1'"},
      {{"in.fa", "--quiet=yes"}, "--quiet takes no value"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parseOptions(c.args);
    EXPECT_FALSE(parsed.ok) << c.says;
    // Just a fragment is looked for, so the rest of the message can be reworded without breaking
    // the case.
    EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error;
  }
}

TEST(AlignOptions, FormatComesFromTheFlagThenTheExtensionThenFasta) {
  struct Case {
    std::vector<std::string> args;
    Format format;
  };
  // An extension matches in either case, as x.STK shows. An unknown one such as .txt falls back to
  // FASTA without an error, whereas an unknown name after -f is refused.
  const std::vector<Case> cases = {
      {{"in.fa"}, Format::kFasta},
      {{"in.fa", "-f", "clustal"}, Format::kClustal},
      {{"in.fa", "-f", "phylip", "-o", "x.html"}, Format::kPhylip},  // the flag wins
      {{"in.fa", "-o", "x.fa"}, Format::kFasta},
      {{"in.fa", "-o", "x.fasta"}, Format::kFasta},
      {{"in.fa", "-o", "x.afa"}, Format::kFasta},
      {{"in.fa", "-o", "x.fas"}, Format::kFasta},
      {{"in.fa", "-o", "x.aln"}, Format::kClustal},
      {{"in.fa", "-o", "x.clustal"}, Format::kClustal},
      {{"in.fa", "-o", "x.sto"}, Format::kStockholm},
      {{"in.fa", "-o", "x.STK"}, Format::kStockholm},
      {{"in.fa", "-o", "x.phy"}, Format::kPhylip},
      {{"in.fa", "-o", "dir/x.html"}, Format::kHtml},
      {{"in.fa", "-o", "x.txt"}, Format::kFasta},
      {{"in.fa", "-o", "x"}, Format::kFasta},
      {{"in.fa", "-o", "a.aln/x"}, Format::kFasta},  // a dot in a folder is no extension
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parseOptions(c.args);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    // The format is worked out from the parsed options by a separate call, so parsing has to
    // succeed first. The last argument names the case in a failure, which works because no
    // argument list here is empty.
    EXPECT_EQ(outputFormat(parsed.options), c.format) << c.args.back();
  }
}

}  // namespace
}  // namespace zorvi::align_cli
