// The run for a single sequence: the reader that takes the one sequence as the only row, its
// scores and its report.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "evolve/evolution.h"
#include "run/run_state.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

using testing::readFile;
using testing::scratchDirectory;
using testing::writeFile;

// Runs GAo() on input files that hold one sequence and compares the run state, the console output
// and the report with expected values. The main fixture clears the shared state and chooses the
// paths; the test body then writes the input, runs, and checks the state before the report. Two
// further tests cover the runs that end early, one for input that cannot be read and one for a
// report that cannot be created. Each outcome has its own RunEnd value and its own console text.
struct SingleCase {
  const char* name;
  std::string file;
  // The header's first word with its '>' kept, so ">s1 human" gives ">s1" and "> x" gives just
  // ">".
  std::string seqName;
  // The sequence lines joined, with lower-case letters raised and '-' removed.
  std::string row;
  std::string scoreLine;
};

// Keeps failure output readable: the default would dump the bytes of the struct, pointers
// included.
void PrintTo(const SingleCase& c, std::ostream* os) { *os << c.name; }

class SingleSequence : public ::testing::TestWithParam<SingleCase> {
 protected:
  void SetUp() override {
    resetState();
    RunState& s = state();
    s.TOTAL = 1;
    s.p = 1;
    // The case name becomes part of the directory name, which keeps the files of different cases
    // apart.
    std::string name = GetParam().name;
    directory_ = scratchDirectory("single-" + name);
    s.file_seq = directory_ + "/one.fa";
    s.file_msa = directory_ + "/one.zorvi";
  }

  std::string directory_;
};

TEST_P(SingleSequence, ReadsTheRowScoresAndReportsIt) {
  const SingleCase& c = GetParam();
  // The input has to exist before GAo() runs, because SetUp() only chooses its path.
  writeFile(state().file_seq, c.file);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GAo(), RunEnd::kReported);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n");

  const RunState& s = state();
  // These two sizes are asserted rather than expected, because the checks below index into both
  // vectors.
  ASSERT_EQ(s.seqnam.size(), 1u);
  ASSERT_EQ(s.aChromo.size(), 2u);
  EXPECT_EQ(s.seqnam[0], c.seqName);
  EXPECT_EQ(s.aChromo[0], c.row);
  EXPECT_EQ(s.seq, std::vector<std::string>{c.row});
  EXPECT_EQ(s.seqlen, std::vector<int>{static_cast<int>(c.row.size())});
  EXPECT_EQ(s.max_MSA, static_cast<std::int64_t>(c.row.size()));
  // The lengths used here, up to 7000, are exact in a float, so plain equality is enough.
  EXPECT_EQ(s.avg_len, static_cast<float>(c.row.size()));
  EXPECT_EQ(s.min_len, static_cast<float>(c.row.size()));
  // No common subsequence is recorded for a lone sequence, so the score line reads LCS=0 even
  // where identity is 100%.
  EXPECT_EQ(s.LLCS, 0);
  EXPECT_EQ(s.lcs, "");
  // The second entry is the consensus line, with '*' in each column. It is kept in the state
  // although the report leaves it out.
  EXPECT_EQ(s.aChromo[1], std::string(c.row.size(), '*'));

  // Header, the row cut into blocks of 70 (no consensus line for one row), scores.
  std::string want;
  // The 7000-letter row gives 100 lines, and an empty row gives none, so its report goes straight
  // from the header to the scores. substr() shortens the last block by itself.
  for (std::size_t q = 0; q < c.row.size(); q += 70)
    want += c.seqName + " " + c.row.substr(q, 70) + "\n";
  want += c.scoreLine + "\n";
  const std::string text = readFile(s.file_msa);
  const std::size_t headerEnd = text.find('\n');
  ASSERT_NE(headerEnd, std::string::npos);
  const std::string ending = ", Nseq=1, AvgLen=" + std::to_string(c.row.size());
  // The subtraction below is unsigned and would wrap around if the header were shorter than its
  // expected ending.
  ASSERT_GE(headerEnd, ending.size());
  EXPECT_EQ(text.substr(headerEnd - ending.size(), ending.size()), ending);
  // Comparing everything after the header also catches extra lines or a missing final line feed.
  EXPECT_EQ(text.substr(headerEnd + 1), want);
}

// With one row the ID, SY and PWS counts equal the row length, while SP is 0. For example,
// "12*-ac" followed by "--" leaves "12*AC", so ID=5/100%. An empty row reports 0/0%, where a plain
// division would have a zero divisor. A carriage return goes only when a line feed follows: "a\rc"
// keeps it and counts three columns.
INSTANTIATE_TEST_SUITE_P(
    Files, SingleSequence,
    ::testing::Values(
        SingleCase{"HeaderAndTwoLines", ">s1 human\nacgt\nAC\n", ">s1", "ACGTAC",
                   "LCS=0  ID=6/100%  SY=6/100%  SP=0  PWS=6  NG=0"},
        SingleCase{"LastLineWithoutLineFeed", ">s1 human\nacgt\nAC", ">s1", "ACGTAC",
                   "LCS=0  ID=6/100%  SY=6/100%  SP=0  PWS=6  NG=0"},
        SingleCase{"HeaderWithoutSpace", ">seq1\nA\n", ">seq1", "A",
                   "LCS=0  ID=1/100%  SY=1/100%  SP=0  PWS=1  NG=0"},
        SingleCase{"HeaderOnly", ">only header\n", ">only", "",
                   "LCS=0  ID=0/0%  SY=0/0%  SP=0  PWS=0  NG=0"},
        SingleCase{"LoneHeaderWithoutLineFeed", ">lone", ">lone", "",
                   "LCS=0  ID=0/0%  SY=0/0%  SP=0  PWS=0  NG=0"},
        // A later '>' line is skipped; a byte-order mark and blank lines may come first.
        SingleCase{"LaterHeaderIsSkipped", "\xEF\xBB\xBF\n \t\n>s-1 x\nTT\n>later one\ngg\n",
                   ">s-1", "TTGG", "LCS=0  ID=4/100%  SY=4/100%  SP=0  PWS=4  NG=0"},
        // Digits and '*' stay as read; '-' is a gap of an aligned input and is dropped.
        SingleCase{"OtherBytesStayGapsGo", "> x\n12*-ac\n--\n", ">", "12*AC",
                   "LCS=0  ID=5/100%  SY=5/100%  SP=0  PWS=5  NG=0"},
        SingleCase{"CarriageReturnBeforeLineFeedIsDropped", ">s1\r\nac\r\ngt\r\n", ">s1", "ACGT",
                   "LCS=0  ID=4/100%  SY=4/100%  SP=0  PWS=4  NG=0"},
        SingleCase{"CarriageReturnInsideALineStays", ">s1\na\rc\n", ">s1", "A\rC",
                   "LCS=0  ID=3/100%  SY=3/100%  SP=0  PWS=3  NG=0"},
        SingleCase{"EmptyLinesAddNothing", ">s1\n\nac\n\n", ">s1", "AC",
                   "LCS=0  ID=2/100%  SY=2/100%  SP=0  PWS=2  NG=0"},
        SingleCase{"LongLinesAreReadWhole",
                   ">long\n" + std::string(5000, 'a') + "\n" + std::string(2000, 'C'), ">long",
                   std::string(5000, 'A') + std::string(2000, 'C'),
                   "LCS=0  ID=7000/100%  SY=7000/100%  SP=0  PWS=7000  NG=0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnreadableCase {
  const char* name;
  bool directory;  // the input name is a directory rather than a missing file
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableInput : public ::testing::TestWithParam<UnreadableCase> {};

// The directory case matters because on POSIX systems a directory can often be opened for reading
// and fails only at the first read, so checking the open alone would miss it.
TEST_P(UnreadableInput, IsReportedAndEndsTheRun) {
  const std::string dir = scratchDirectory(std::string("single-unreadable-") + GetParam().name);
  resetState();
  RunState& s = state();
  s.TOTAL = 1;
  s.p = 1;
  s.file_seq = GetParam().directory ? dir : dir + "/absent.fa";
  s.file_msa = dir + "/absent.zorvi";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GAo(), RunEnd::kUnreadable);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR OPENING FILE: " + s.file_seq + "\n");
  // A failed read must not leave an empty or partial report behind.
  EXPECT_FALSE(std::filesystem::exists(s.file_msa));
}

// The generator passes each case name on as the test name, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Inputs, UnreadableInput,
                         ::testing::Values(UnreadableCase{"MissingFile", false},
                                           UnreadableCase{"Directory", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SingleSequenceReport, ThatCannotBeCreatedEndsTheRunAsFailed) {
  const std::string dir = scratchDirectory("single-report-fails");
  resetState();
  RunState& s = state();
  s.TOTAL = 1;
  s.p = 1;
  s.file_seq = dir + "/one.fa";
  // The folder "missing" is not created here, so the report cannot be opened although the input is
  // valid.
  s.file_msa = dir + "/missing/one.zorvi";
  writeFile(s.file_seq, ">s1\nAC\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GAo(), RunEnd::kReportFailed);
  // The error text is the whole output: the lone line feed of a successful run does not appear,
  // and no space separates the message from the path.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "ERROR CREATING OUTPUT FILE !!!" + s.file_msa + "\n");
}

}  // namespace
}  // namespace zorvi
