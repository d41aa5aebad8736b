// Whole runs of the real binary: standard output, exit status and the report.

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/confidence_format.h"
#include "support/fixtures.h"

namespace {

using zorvi::testing::kThree;
using zorvi::testing::kThreeReport;
using zorvi::testing::readFile;
using zorvi::testing::testScratchDirectory;
using zorvi::testing::writeFile;

using RunResult = zorvi::testing::ShellResult;

// Runs `args` through zorvi (under the launcher with `ranks` > 0) in `dir`, with a time limit,
// no standard input, and standard error kept apart from standard output.
RunResult runZorvi(const std::string& dir, const std::string& args, int ranks = 0,
                   const std::string& limits = "") {
  std::string command = "cd '" + dir + "' && " + limits + "timeout 120 ";
  if (ranks > 0) command += std::string(ZORVI_MPIEXEC) + " -n " + std::to_string(ranks) + " ";
  command += std::string(ZORVI_BINARY) + " " + args + " </dev/null 2>/dev/null";
  return zorvi::testing::runShell(command);
}

const std::string kTitle = "Zorvi_v.1.0 (2026-12-22) Zorvi developers\n";
const std::string kDescription =
    "Multiple sequence alignment on an LCS backbone, refined by gap-shift operators\n";

std::string banner(const std::string& report) {
  return "\n" + kTitle + kDescription + "\noutput file --> " + report + "\n";
}

std::string usage() {
  return "\n" + kTitle + kDescription +
         "\nUsage\n"
         "   mpiexec -ppn <n> -np <n> zorvi -in <inputFile> -g <n>\n"
         "\n"
         "   -ppn <n>         Maximum number of processes per node (NOT REQUIRED)\n"
         "   -np <n>          Number of processes (REQUIRED)\n"
         "   -in <inputFile>  File with sequences in FASTA format (REQUIRED)\n"
         "   -g <n>           Number of iterations (default=3, minimum=1, maximum=99, NOT "
         "REQUIRED)\n"
         "\n"
         "or\n"
         "   zorvi -in <inputFile> -g <n>\n"
         "\n"
         "   -in <inputFile>  File with sequences in FASTA format (REQUIRED)\n"
         "   -g <n>           Number of iterations (default=3, minimum=1, maximum=99, NOT "
         "REQUIRED)\n"
         "\n";
}

std::vector<std::string> reportLines(const std::string& report) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Joins the blocks of a report into whole rows per name, and checks the rows spell `sequences`.
void expectRowsSpell(const std::string& report, const std::vector<std::string>& sequences) {
  const std::vector<std::string> lines = reportLines(report);
  ASSERT_GE(lines.size(), 2u);
  const std::size_t total = sequences.size();
  const std::size_t perBlock = total > 1 ? total + 1 : total;
  ASSERT_EQ((lines.size() - 2) % perBlock, 0u) << report;
  // Names are padded to one width; the consensus line is indented by that width plus one.
  const std::size_t indent = total > 1 ? lines[total + 1].find_first_not_of(' ') : 0;
  std::vector<std::string> rows(total);
  for (std::size_t at = 1; at + 1 < lines.size(); at += perBlock) {
    for (std::size_t r = 0; r < total; ++r) rows[r] += lines[at + r].substr(indent);
  }
  for (std::size_t r = 0; r < total; ++r) {
    std::string letters;
    for (char ch : rows[r]) {
      if (ch != '-') letters.push_back(ch);
    }
    EXPECT_EQ(letters, sequences[r]) << "row " << r;
    EXPECT_EQ(rows[r].size(), rows[0].size()) << "row " << r;
  }
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testScratchDirectory("e2e-"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(EndToEnd, SingleRankRunGivesTheKnownReport) {
  writeFile(path("three.fa"), kThree);
  const RunResult run = runZorvi(dir_, "-in three.fa -g 1");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner("three.zorvi") + "\n");
  EXPECT_EQ(readFile(path("three.zorvi")), kThreeReport);
}

TEST_F(EndToEnd, CarriageReturnLineEndsGiveTheSameReport) {
  std::string crlf;
  for (char ch : kThree) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  crlf.pop_back();  // and no line feed after the last line
  crlf.pop_back();
  writeFile(path("three.fa"), crlf);
  const RunResult run = runZorvi(dir_, "-in three.fa -g 1");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(path("three.zorvi")), kThreeReport);
}

class EndToEndRanks : public EndToEnd, public ::testing::WithParamInterface<int> {};

// Exactly one rank writes the report: the banner is followed by a single empty line.
TEST_P(EndToEndRanks, GlobinFamilyIsAlignedAndReportedOnce) {
  std::filesystem::copy_file(std::string(ZORVI_EXAMPLES) + "/globins.fa", path("globins.fa"));
  const RunResult run = runZorvi(dir_, "-in globins.fa -g 3", GetParam());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner("globins.zorvi") + "\n");
  std::vector<std::string> sequences;
  std::istringstream in(readFile(path("globins.fa")));
  for (std::string line; std::getline(in, line);) {
    if (line[0] == '>') {
      sequences.emplace_back();
    } else {
      sequences.back() += line;
    }
  }
  const std::string report = readFile(path("globins.zorvi"));
  EXPECT_EQ(report.rfind("Zorvi_v.1.0 by Zorvi developers, Nseq=6, AvgLen=", 0), 0u);
  expectRowsSpell(report, sequences);
}

// The accurate mode changes the alignment, never the output around it; its rows still spell
// the input on every rank count.
TEST_P(EndToEndRanks, AccurateRunIsAlignedAndReportedOnce) {
  const std::string globins = readFile(std::string(ZORVI_EXAMPLES) + "/globins.fa");
  struct Case {
    std::string name;
    std::string fasta;
  };
  const Case cases[] = {
      {"globins", globins},
      // Nothing in common: an empty backbone, the whole sequences aligned by profiles.
      {"disjoint", ">a\nACACAC\n>b\nGTGTG\n>c\nACGACG\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path(c.name + ".fa"), c.fasta);
    const RunResult run = runZorvi(dir_, "-in " + c.name + ".fa -g 3 -accurate", GetParam());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner(c.name + ".zorvi") + "\n");
    std::vector<std::string> sequences;
    std::istringstream in(c.fasta);
    for (std::string line; std::getline(in, line);) {
      if (line[0] == '>') {
        sequences.emplace_back();
      } else {
        sequences.back() += line;
      }
    }
    const std::string report = readFile(path(c.name + ".zorvi"));
    EXPECT_EQ(report.rfind("Zorvi_v.1.0 by Zorvi developers, Nseq=", 0), 0u);
    expectRowsSpell(report, sequences);
  }
}

TEST_P(EndToEndRanks, SingleSequenceIsReportedByRankZeroAlone) {
  writeFile(path("one.fa"), ">only sequence\nacgt\nAC\n");
  const RunResult run = runZorvi(dir_, "-in one.fa", GetParam());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner("one.zorvi") + "\n");
  EXPECT_EQ(readFile(path("one.zorvi")),
            "Zorvi_v.1.0 by Zorvi developers, Nseq=1, AvgLen=6\n"
            ">only ACGTAC\n"
            "LCS=0  ID=6/100%  SY=6/100%  SP=0  PWS=6  NG=0\n");
}

TEST_P(EndToEndRanks, UsageIsPrintedOnceAndTheRunFails) {
  const RunResult run = runZorvi(dir_, "-g 5 -in x.fa", GetParam());
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, usage());
}

INSTANTIATE_TEST_SUITE_P(Ranks, EndToEndRanks, ::testing::Values(0, 1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Alone")
                                                  : "Mpiexec" + std::to_string(info.param);
                         });

// The accurate mode under the launcher: the ranks' candidates are compared, one report is
// written, and beside it the support of its columns, tied to it by its length and checksum. The
// default run under the launcher, and any run of a single rank, writes the report alone.
class EndToEndAccurateRanks : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(EndToEndAccurateRanks, ReportAndColumnSupportAreWrittenOnceAndAgree) {
  const int ranks = GetParam();
  std::filesystem::copy_file(std::string(ZORVI_EXAMPLES) + "/globins.fa", path("globins.fa"));
  const RunResult run = runZorvi(dir_, "-in globins.fa -g 3 -accurate", ranks);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner("globins.zorvi") + "\n");
  EXPECT_EQ(zorvi::testing::namesIn(dir_),
            (std::vector<std::string>{"globins.fa", "globins.zorvi", "globins.zorvi.confidence"}));
  const std::string report = readFile(path("globins.zorvi"));
  const std::vector<std::string> lines = reportLines(report);
  ASSERT_GE(lines.size(), 9u);
  // Six rows and the consensus per block; the rows' width is the sum of the blocks' widths.
  std::size_t width = 0;
  const std::size_t indent = lines[7].find_first_not_of(' ');
  for (std::size_t at = 1; at + 1 < lines.size(); at += 7) width += lines[at].size() - indent;
  zorvi::confidence::Digest digest;
  digest.add(report);
  std::istringstream in(readFile(path("globins.zorvi.confidence")));
  std::string first, reportLine, candidates, columns;
  std::getline(in, first);
  std::getline(in, reportLine);
  std::getline(in, candidates);
  std::getline(in, columns);
  EXPECT_EQ(first, zorvi::confidence::kFirstLine);
  EXPECT_EQ(reportLine, "REPORT " + digest.fields());
  // The ranks' candidates, and rank 0's consensus of them when that was reported instead.
  const int held = candidates == "CANDIDATES " + std::to_string(ranks + 1) ? ranks + 1 : ranks;
  EXPECT_EQ(candidates, "CANDIDATES " + std::to_string(held));
  EXPECT_EQ(columns, "COLUMNS " + std::to_string(width));
  std::size_t count = 0;
  for (int support = 0; in >> support; ++count) {
    EXPECT_GE(support, 1);
    EXPECT_LE(support, held);
  }
  EXPECT_EQ(count, width);
}

TEST_P(EndToEndAccurateRanks, DefaultRunWritesNoColumnSupport) {
  writeFile(path("three.fa"), kThree);
  const RunResult run = runZorvi(dir_, "-in three.fa -g 1", GetParam());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner("three.zorvi") + "\n");
  EXPECT_EQ(readFile(path("three.zorvi")), kThreeReport);
  EXPECT_EQ(zorvi::testing::namesIn(dir_), (std::vector<std::string>{"three.fa", "three.zorvi"}));
}

INSTANTIATE_TEST_SUITE_P(Ranks, EndToEndAccurateRanks, ::testing::Values(2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Mpiexec" + std::to_string(info.param);
                         });

// A family above the size rank 0 aligns twice: the ranks from 1 take the second pass, rank 4
// aligns without anchor columns, and the chosen report still spells every sequence.
TEST_F(EndToEnd, AccurateRanksOfALargerFamilyReportEverySequence) {
  std::vector<std::string> sequences;
  std::string fasta;
  std::uint32_t draw = 12345;
  const auto next = [&draw] {
    draw = draw * 1103515245u + 12345u;
    return (draw >> 16) & 0x7fffu;
  };
  std::string root;
  for (int i = 0; i < 60; ++i) root.push_back("ACGT"[next() % 4]);
  for (int s = 0; s < 240; ++s) {
    std::string q;
    for (const char ch : root) {
      const unsigned r = next() % 20;
      if (r == 0) continue;                         // a deletion
      q.push_back(r == 1 ? "ACGT"[next() % 4] : ch);  // a substitution
      if (r == 2) q.push_back("ACGT"[next() % 4]);  // an insertion
    }
    sequences.push_back(q);
    fasta += ">s" + std::to_string(s) + "\n" + q + "\n";
  }
  writeFile(path("family.fa"), fasta);
  const RunResult run = runZorvi(dir_, "-in family.fa -g 2 -accurate", 5);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, banner("family.zorvi") + "\n");
  expectRowsSpell(readFile(path("family.zorvi")), sequences);
  std::istringstream in(readFile(path("family.zorvi.confidence")));
  std::string first, reportLine, candidates;
  std::getline(in, first);
  std::getline(in, reportLine);
  std::getline(in, candidates);
  EXPECT_TRUE(candidates == "CANDIDATES 5" || candidates == "CANDIDATES 6") << candidates;
}

// One rank has no other candidate to compare with: the report alone.
TEST_F(EndToEnd, AccurateRunOfOneRankWritesNoColumnSupport) {
  writeFile(path("three.fa"), kThree);
  for (const int ranks : {0, 1}) {
    const RunResult run = runZorvi(dir_, "-in three.fa -g 2 -accurate", ranks);
    EXPECT_EQ(run.status, 0) << ranks;
    EXPECT_EQ(zorvi::testing::namesIn(dir_), (std::vector<std::string>{"three.fa", "three.zorvi"}))
        << ranks;
  }
}

// A confidence file that cannot be written fails the run after the report, with a message; an
// input file reached by the confidence file's name is never replaced.
TEST_F(EndToEnd, ColumnSupportThatCannotBeWrittenFailsTheRun) {
  writeFile(path("three.fa"), kThree);
  std::filesystem::create_directories(path("three.zorvi.confidence"));
  RunResult run = runZorvi(dir_, "-in three.fa -g 2 -accurate", 2);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out,
            banner("three.zorvi") + "\nERROR WRITING CONFIDENCE FILE !!!three.zorvi.confidence\n");
  EXPECT_EQ(zorvi::testing::namesIn(dir_),
            (std::vector<std::string>{"three.fa", "three.zorvi", "three.zorvi.confidence"}));
  std::filesystem::remove(path("three.zorvi.confidence"));
  std::filesystem::remove(path("three.zorvi"));
  std::filesystem::create_symlink("three.fa", path("three.zorvi.confidence"));
  run = runZorvi(dir_, "-in three.fa -g 2 -accurate", 2);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out,
            banner("three.zorvi") +
                "\nCONFIDENCE FILE WOULD REPLACE THE INPUT FILE: three.zorvi.confidence\n");
  EXPECT_EQ(readFile(path("three.fa")), kThree);
}

struct FailureCase {
  const char* name;
  const char* fileContent;  // nullptr: no input file at all
  const char* args;
  const char* message;  // what follows the usage text
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class EndToEndFailures : public EndToEnd, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EndToEndFailures, PrintUsageAndMessageAndFail) {
  const FailureCase& c = GetParam();
  if (c.fileContent != nullptr) writeFile(path("in.fa"), c.fileContent);
  for (int ranks : {0, 3}) {
    const RunResult run = runZorvi(dir_, c.args, ranks);
    EXPECT_EQ(run.status, 255) << ranks << " ranks";
    EXPECT_EQ(run.out, usage() + c.message) << ranks << " ranks";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Input, EndToEndFailures,
    ::testing::Values(FailureCase{"NoArguments", nullptr, "", ""},
                      FailureCase{"WrongSwitch", nullptr, "-x in.fa", ""},
                      FailureCase{"WrongGenerationSwitch", ">a\nA\n", "-in in.fa -x 5", ""},
                      FailureCase{"MissingFile", nullptr, "-in in.fa",
                                  "ERROR OPENING FILE: in.fa\n"},
                      FailureCase{"EmptyFile", "", "-in in.fa",
                                  "SEQUENCES IN A FILE MUST BE IN FASTA FORMAT !!!\n\n"},
                      FailureCase{"NoHeaderAtLineStart", "ACGT > not a header\n", "-in in.fa",
                                  "SEQUENCES IN A FILE MUST BE IN FASTA FORMAT !!!\n\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(EndToEnd, UncreatableReportFailsTheRun) {
  std::filesystem::create_directories(path("data"));
  writeFile(path("data/three.fa"), kThree);
  // The report goes beside the input; a directory in its place makes it impossible to create.
  std::filesystem::create_directories(path("data/three.zorvi"));
  const RunResult run = runZorvi(dir_, "-in data/three.fa -g 1", 2);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out,
            banner("data/three.zorvi") + "ERROR CREATING OUTPUT FILE !!!data/three.zorvi\n");
}

TEST_F(EndToEnd, EmptySequenceEndsBeforeTheFirstGeneration) {
  writeFile(path("gap.fa"), ">a\nACGT\n>empty\n>c\nAGT\n");
  const RunResult run = runZorvi(dir_, "-in gap.fa", 3);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(path("gap.zorvi")),
            "Zorvi_v.1.0 by Zorvi developers, Nseq=3, AvgLen=2\n"
            ">a     ACGT\n"
            ">empty ----\n"
            ">c     AGT-\n"
            "       ....\n"
            "LCS=0  ID=0/0%  SY=0/0%  SP=-17  PWS=-7  NG=5\n");
}

TEST_F(EndToEnd, GenerationValuesOutsideTheRangeStillRun) {
  writeFile(path("three.fa"), kThree);
  for (const char* value : {"0", "100", "abc", "99999999999999999999", "12x"}) {
    const RunResult run = runZorvi(dir_, std::string("-in three.fa -g ") + value);
    EXPECT_EQ(run.status, 0) << value;
    EXPECT_EQ(readFile(path("three.zorvi")), kThreeReport) << value;
  }
}

TEST_F(EndToEnd, InputBeyondTheLcsTableLimitIsRefusedOnEveryRank) {
  // Two sequences of 190,000 letters need a table of 3.6e10 cells, beyond the 2^35 limit.
  const std::string letters(190000, 'A');
  writeFile(path("huge.fa"), ">a\n" + letters + "\n>b\n" + letters + "\n");
  const RunResult run = runZorvi(dir_, "-in huge.fa", 3);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, banner("huge.zorvi") +
                         "SEQUENCES TOO LONG: THE LCS TABLE OF THE TWO LONGEST WOULD EXCEED "
                         "34359738368 CELLS (4 GIB) !!!\n");
  EXPECT_FALSE(std::filesystem::exists(path("huge.zorvi")));
}

TEST_F(EndToEnd, RunningOutOfMemoryEndsTheRunWithAMessage) {
#ifdef ZORVI_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  // Two unrelated 60,000-letter sequences need the whole 450 MB LCS table (close ones would
  // need only a band of it), within the table limit but beyond an address-space limit of
  // 150 MB.
  writeFile(path("big.fa"),
            ">a\n" + std::string(60000, 'A') + "\n>b\n" + std::string(60000, 'C') + "\n");
  const RunResult run = runZorvi(dir_, "-in big.fa", 0, "ulimit -v 150000 && ");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, banner("big.zorvi") + "NOT ENOUGH MEMORY FOR THIS INPUT !!!\n");
  EXPECT_FALSE(std::filesystem::exists(path("big.zorvi")));
}

}  // namespace
