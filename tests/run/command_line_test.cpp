// The command line: switch rules, the generation value and the report name.

#include "run/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zorvi {
namespace {

struct SwitchCase {
  const char* argument;
  const char* switchText;
  bool accepted;
};

TEST(CommandLineSwitch, ComparesOnlyTheCharactersTheArgumentHasAmongTheSwitchLength) {
  const std::vector<SwitchCase> cases = {
      {"-in", "-in", true},      {"-input", "-in", true},  // characters after the third are not looked at
      {"-inx", "-in", true},     {"-i", "-in", true},  // only the characters present are compared
      {"-", "-in", true},        {"", "-in", true},  // an empty argument has nothing that could differ
      {"in", "-in", false},      {"-g", "-in", false},    {"-ix", "-in", false},
      {"-In", "-in", false},  // the comparison is case-sensitive
      {"seqs.fa", "-in", false}, {"-g", "-g", true},      {"-gen", "-g", true},
      {"-", "-g", true},         {"", "-g", true},        {"-x", "-g", false},
      {"g", "-g", false},        {"-G", "-g", false},
  };
  for (const SwitchCase& c : cases) {
    EXPECT_EQ(switchMatches(c.argument, c.switchText), c.accepted)
        << "argument '" << c.argument << "' against switch '" << c.switchText << "'";
  }
}

struct GenerationCase {
  const char* value;
  int limit;
};

TEST(CommandLineGeneration, ConvertsLikeAtoiAndMapsValuesOutsideOneToNinetyNineToThree) {
  const std::vector<GenerationCase> cases = {
      {"1", 1},
      {"99", 99},
      {"7", 7},
      {"0", 3},
      {"100", 3},
      {"-4", 3},
      {"abc", 3},  // no digits: atoi gives 0
      {"", 3},
      {"12x", 12},  // conversion stops at the first byte that is no digit
      {" 7", 7},    // leading white space is skipped
      {"\t\n\v\f\r 8", 8},
      {"+5", 5},
      {"-0", 3},
      {"+", 3},
      {"- 5", 3},  // no white space between sign and digits
      {"++5", 3},
      {"x12", 3},
      {"5 6", 5},
      {"007", 7},
      {"0000000000000000000042", 42},  // leading zeros of any number do not overflow
      {"3.9", 3},
      {"98.5", 98},
      {"2147483647", 3},   // INT_MAX: in range of int, above 99
      {"-2147483648", 3},  // INT_MIN
      {"2147483648", 3},   // one beyond INT_MAX
      {"4294967301", 3},   // 2^32 + 5: wraps to 5 in a 32-bit conversion
      {"99999999999999999999", 3},
      {"18446744073709551621", 3},   // 2^64 + 5: wraps to 5 in a 64-bit conversion
      {"-18446744073709551611", 3},  // -(2^64 - 5): wraps to 5 in a 64-bit conversion
  };
  for (const GenerationCase& c : cases) {
    EXPECT_EQ(generationLimit(c.value), c.limit) << "value '" << c.value << "'";
  }
}

struct ReportNameCase {
  const char* input;
  const char* report;
};

TEST(CommandLineReportName, CutsTheLastPathComponentAtItsFirstDotAndKeepsTheDirectory) {
  const std::vector<ReportNameCase> cases = {
      {"seqs.fa", "seqs.zorvi"},
      {"seqs", "seqs.zorvi"},
      {"a.b.c", "a.zorvi"},
      {"../data/seqs.fa", "../data/seqs.zorvi"},
      {"./seqs.fa", "./seqs.zorvi"},
      {"dir.v2/x.fa", "dir.v2/x.zorvi"},
      {"dir.v2/x", "dir.v2/x.zorvi"},
      {"/tmp/a.b/c.d.e", "/tmp/a.b/c.zorvi"},
      {"a/b/c", "a/b/c.zorvi"},
      {".hidden", ".zorvi"},
      {"dir/.hidden.fa", "dir/.zorvi"},
      {"seqs.", "seqs.zorvi"},
      {"", ".zorvi"},
  };
  for (const ReportNameCase& c : cases) {
    EXPECT_EQ(reportName(c.input), c.report) << "input '" << c.input << "'";
  }
}

TEST(CommandLineReportName, KeepsNamesOfAnyLength) {
  const std::string directory(300, 'd');
  const std::string stem(200, 's');
  EXPECT_EQ(reportName(directory + "/" + stem + ".fasta"), directory + "/" + stem + ".zorvi");
  EXPECT_EQ(reportName(stem), stem + ".zorvi");
}

struct ParseCase {
  std::vector<const char*> arguments;  // without the program name
  std::optional<int> generations;      // nothing: the usage text is due
  const char* inputFile;
};

TEST(CommandLineParse, AcceptsOrRejectsTheArgumentVector) {
  const std::vector<ParseCase> cases = {
      {{"-in", "seqs.fa"}, 5, "seqs.fa"},
      {{"-input", "seqs.fa"}, 5, "seqs.fa"},
      {{"-i", "seqs.fa"}, 5, "seqs.fa"},
      {{"", "seqs.fa"}, 5, "seqs.fa"},
      {{"-in", ""}, 5, ""},
      {{"-in", "seqs.fa", "-g"}, 5, "seqs.fa"},  // argument count 4: position 3 is ignored
      {{"-in", "seqs.fa", "-x"}, 5, "seqs.fa"},
      {{"-in", "seqs.fa", "-g", "7"}, 7, "seqs.fa"},
      {{"-in", "seqs.fa", "-gen", "7"}, 7, "seqs.fa"},
      {{"-in", "seqs.fa", "", "7"}, 7, "seqs.fa"},
      {{"-in", "seqs.fa", "-g", "1"}, 1, "seqs.fa"},
      {{"-in", "seqs.fa", "-g", "99"}, 99, "seqs.fa"},
      {{"-in", "seqs.fa", "-g", "0"}, 3, "seqs.fa"},
      {{"-in", "seqs.fa", "-g", "abc"}, 3, "seqs.fa"},
      {{"-in", "seqs.fa", "-g", "12x"}, 12, "seqs.fa"},
      {{"-in", "seqs.fa", "-g", "7", "extra", "more"}, 7, "seqs.fa"},  // later positions ignored
      {{}, std::nullopt, ""},
      {{"-in"}, std::nullopt, ""},
      {{"seqs.fa"}, std::nullopt, ""},
      {{"seqs.fa", "-in"}, std::nullopt, ""},
      {{"-g", "5", "-in", "seqs.fa"}, std::nullopt, ""},
      {{"-in", "seqs.fa", "-x", "5"}, std::nullopt, ""},
      {{"-x", "seqs.fa", "-g", "5"}, std::nullopt, ""},
  };
  for (const ParseCase& c : cases) {
    std::vector<const char*> argv = {"zorvi"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const char* a : argv) shown += std::string("'") + a + "' ";
    const std::optional<CommandLine> line =
        parseCommandLine(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(line.has_value(), c.generations.has_value()) << shown;
    if (!line) continue;
    EXPECT_EQ(line->generations, *c.generations) << shown;
    EXPECT_EQ(line->inputFile, c.inputFile) << shown;
  }
}

}  // namespace
}  // namespace zorvi

namespace zorvi {
namespace {

// The accurate switch counts only as the fifth argument, spelled whole; anywhere else it is an
// argument the command line ignores.
TEST(CommandLineParse, AccurateSwitchOnlyAfterTheGenerationValue) {
  struct Case {
    std::vector<const char*> arguments;
    bool accurate;
  };
  const std::vector<Case> cases = {
      {{"-in", "f.fa", "-g", "5", "-accurate"}, true},
      {{"-in", "f.fa", "-g", "5", "-accurate", "x"}, true},
      {{"-in", "f.fa", "-g", "5"}, false},
      {{"-in", "f.fa", "-accurate"}, false},
      {{"-in", "f.fa", "-g", "5", "-acc"}, false},
      {{"-in", "f.fa", "-g", "5", "-accurateX"}, false},
      {{"-in", "f.fa", "-g", "5", "x", "-accurate"}, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"zorvi"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const std::optional<CommandLine> line =
        parseCommandLine(static_cast<int>(argv.size()), argv.data());
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->accurate, c.accurate) << argv.size() - 1 << " arguments";
  }
}

}  // namespace
}  // namespace zorvi
