// The FASTA reader: the constructor of the LCS engine fills the sequence tables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lcs/plcs.h"
#include "run/run_state.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Each test writes a FASTA file, points the shared run state at it, constructs a plcs engine and
// compares the tables found in that state. The state is global, so it is reset before and after
// each test, and again before each engine is built. The path and the sequence count must be in the
// state before construction, because the constructor does the reading. Most tests go through
// read(); the one about unopenable paths sets the state up itself, since read() would create the
// file.
class FastaReader : public ::testing::Test {
 protected:
  void SetUp() override {
    resetState();
    dir_ = testing::testScratchDirectory("lcs-");
  }
  void TearDown() override { resetState(); }

  // Reads `content` as a file of `total` counted sequences; returns what was printed.
  std::string read(const std::string& content, int total) {
    resetState();
    // The counter gives each read in a test its own path: input0.fa, then input1.fa. GoogleTest
    // builds a new fixture object per test, so it starts at 0 each time.
    state().file_seq = dir_ + "/input" + std::to_string(files_++) + ".fa";
    testing::writeFile(state().file_seq, content);
    state().TOTAL = total;
    // Capture starts right before the engine is built, and the engine's scope closes before the
    // text is fetched, so output from its destructor would count too.
    CaptureStdout();
    { plcs engine; }
    return GetCapturedStdout();
  }

  std::string dir_;
  int files_ = 0;
};

// What the reader leaves in the run state.
struct Tables {
  // The three vectors run in parallel: entry k of each describes the k-th sequence, and each has
  // TOTAL entries even when the file holds fewer headers.
  std::vector<std::string> names;
  std::vector<std::string> residues;
  std::vector<int> lengths;
};

void expectTables(const Tables& want, const std::string& what) {
  const RunState& s = state();
  EXPECT_EQ(s.seqnam, want.names) << what;
  EXPECT_EQ(s.sequences, want.residues) << what;
  EXPECT_EQ(s.seqlen, want.lengths) << what;
  const auto total = static_cast<std::size_t>(s.TOTAL);
  // A vector built from a count holds that many empty strings, so this checks the size as well as
  // the emptiness.
  EXPECT_EQ(s.seq, std::vector<std::string>(total)) << what << ": seq is created empty";
  EXPECT_EQ(s.alcs, std::vector<std::string>(total)) << what << ": alcs is created empty";
  EXPECT_FALSE(s.inputUnreadable) << what;
}

struct ReaderCase {
  const char* what;
  std::string content;
  // Goes into TOTAL and need not agree with the number of headers in the content.
  int total;
  Tables tables;
};

TEST_F(FastaReader, FillsNamesResiduesAndLengths) {
  using namespace std::string_literals;
  // Lengths count the bytes that are kept: "AC--GT", "-" and "--a-" leave "ACGTA", 5. Padding
  // follows the longest name: beside ">bbb", ">a" gets two spaces, and entries without a header
  // become all spaces. The zero-byte case needs the s suffix, as a plain literal would be cut at
  // its first zero. The byte-order-mark literal is split before "A" because A is a hex digit and
  // would join the \xBF escape.
  const std::vector<ReaderCase> cases = {
      {"name ends at the first space", ">seq1 human globin\nAC\n", 1, {{">seq1"}, {"AC"}, {2}}},
      {"name without a space", ">seq1\nAC\n", 1, {{">seq1"}, {"AC"}, {2}}},
      {"space right after the mark", "> seq1\nAC\n", 1, {{">"}, {"AC"}, {2}}},
      {"a tab belongs to the name", ">a\tb c\nAC\n", 1, {{">a\tb"}, {"AC"}, {2}}},
      {"headers are not upper-cased", ">abc def\nac\n", 1, {{">abc"}, {"AC"}, {2}}},
      {"residue lines are joined and upper-cased",
       ">s\nacgtn 12\nwx\n",
       1,
       {{">s"}, {"ACGTN 12WX"}, {10}}},
      // An aligned input: '-' is a gap, not a residue; a header keeps every byte.
      {"'-' in residue lines is dropped",
       ">s-1 a-b\nAC--GT\n-\n--a-\n",
       1,
       {{">s-1"}, {"ACGTA"}, {5}}},
      {"a line of gaps leaves a sequence empty",
       ">a\n---\n>b\nA-C\n",
       2,
       {{">a", ">b"}, {"", "AC"}, {0, 2}}},
      {"empty lines add nothing", ">s\nAC\n\n\nGT\n", 1, {{">s"}, {"ACGT"}, {4}}},
      {"only a to z change case", ">s\nz{`a@*\xe9\xc0\n", 1, {{">s"}, {"Z{`A@*\xe9\xc0"}, {8}}},
      {"names are padded to the longest",
       ">a\nA\n>bbb\nC\n",
       2,
       {{">a  ", ">bbb"}, {"A", "C"}, {1, 1}}},
      {"a header with no residues", ">a\n>b\nCC\n", 2, {{">a", ">b"}, {"", "CC"}, {0, 2}}},
      {"a space then '>' is a residue line", ">a\n >b\n", 1, {{">a"}, {" >B"}, {3}}},
      {"unterminated last residue line is read", ">s1\nAAAA\nCC", 1, {{">s1"}, {"AAAACC"}, {6}}},
      {"unterminated last line ending in CR", ">s1\nAAAA\nCC\r", 1, {{">s1"}, {"AAAACC"}, {6}}},
      {"unterminated last header is read",
       ">s1 x\nAA\n>s2",
       2,
       {{">s1", ">s2"}, {"AA", ""}, {2, 0}}},
      {"a lone CR inside a line stays", ">a\rb c\nA\rC\n", 1, {{">a\rb"}, {"A\rC"}, {3}}},
      {"a zero byte ends the line", ">ab\0cd\nAC\0GT\nTT\n"s, 1, {{">ab"}, {"ACTT"}, {4}}},
      {"more headers than counted",
       ">a\nA\n>b\nCC\n>c\nGGG\nTTTT\n",
       2,
       {{">a", ">b"}, {"A", "CC"}, {1, 2}}},
      {"fewer headers than counted",
       ">long\nAC\n",
       3,
       {{">long", "     ", "     "}, {"AC", "", ""}, {2, 0, 0}}},
      // What may open the file before the first header: a byte-order mark and blank lines.
      {"byte-order mark before the first header",
       "\xEF\xBB\xBF>s1\nAC\n>s2\nG\n",
       2,
       {{">s1", ">s2"}, {"AC", "G"}, {2, 1}}},
      {"blank lines before the first header",
       "\xEF\xBB\xBF\n \t\n\r\n\n>s1\nAC\n>s2\nG\n",
       2,
       {{">s1", ">s2"}, {"AC", "G"}, {2, 1}}},
      {"a byte-order mark later is a residue",
       ">s1\n\xEF\xBB\xBF"
       "A\n",
       1,
       {{">s1"},
        {"\xEF\xBB\xBF"
         "A"},
        {4}}},
      {"a file that does not open with a header reads empty",
       "ACGT\n>s1 x\nAAA\n",
       2,
       {{"", ""}, {"", ""}, {0, 0}}},
      {"empty file", "", 2, {{"", ""}, {"", ""}, {0, 0}}},
  };
  for (const ReaderCase& c : cases) {
    const std::string printed = read(c.content, c.total);
    EXPECT_EQ(printed, "") << c.what;
    expectTables(c.tables, c.what);
  }
}

TEST_F(FastaReader, ReadsCrLfFilesAsTheirLineFeedTwins) {
  // Covers a blank line, a header without residues, a gap and a last line with no terminator,
  // which therefore gets no CR in the twin either.
  const std::string lf = ">seq1 first\nacgt\nAC GT\n\n>seq2\nTTT\n>s3\n>seq4 x y\nA-C\nG";
  std::string crlf;
  for (char ch : lf) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  read(lf, 4);
  // Must be a copy: the next read() resets the shared state and fills it again.
  const RunState lfState = state();
  read(crlf, 4);
  EXPECT_EQ(state().seqnam, lfState.seqnam);
  EXPECT_EQ(state().sequences, lfState.sequences);
  EXPECT_EQ(state().seqlen, lfState.seqlen);
  EXPECT_EQ(state().avg_len, lfState.avg_len);
  // Pins the actual values, so two reads that are wrong in the same way cannot pass by agreeing.
  EXPECT_EQ(lfState.seqnam, (std::vector<std::string>{">seq1", ">seq2", ">s3  ", ">seq4"}));
  EXPECT_EQ(lfState.sequences, (std::vector<std::string>{"ACGTAC GT", "TTT", "", "ACG"}));
}

TEST_F(FastaReader, ReadsLongLinesWhole) {
  std::string residues;
  for (int k = 0; k < 100000; ++k) residues += "acgt"[k % 4];
  const std::string name = std::string(">").append(5000, 'n');
  read(name + " description\n" + residues + "\n" + std::string(999, 'c') + "\n>b\nA\n", 2);
  std::string upper;
  // Valid only because the residues are all lower-case a to z.
  for (char ch : residues) upper += static_cast<char>(ch - 'a' + 'A');
  upper += std::string(999, 'C');
  EXPECT_EQ(state().seqnam[0], name);
  // The first name is 5001 bytes, so ">b" is padded with 4999 spaces.
  EXPECT_EQ(state().seqnam[1], ">b" + std::string(name.size() - 2, ' '));
  EXPECT_EQ(state().sequences[0], upper);
  // 100000 residues from the first line plus 999 from the second.
  EXPECT_EQ(state().seqlen[0], 100999);
}

struct AverageCase {
  std::vector<int> lengths;  // residues of the sequences read, in file order
  int total;
  float average;
};

TEST_F(FastaReader, AveragesTheLengthsInSinglePrecisionInFileOrder) {
  // Above 2^24 single precision drops units: 2^24 + 1 + 1 accumulated from the large end stays
  // 2^24, from the small end it reaches 2^24 + 2.
  const int big = 1 << 24;
  // The expected value is the sum of the lengths divided by TOTAL, not by the number of sequences
  // read: one sequence of 3 with a TOTAL of 2 gives 1.5.
  const std::vector<AverageCase> cases = {
      {{3, 4, 4}, 3, 11.0f / 3.0f},
      {{3}, 2, 1.5f},  // entries that were never read count in the divisor
      {{0, 0}, 2, 0.0f},
      {{big, 1, 1}, 3, static_cast<float>(big) / 3.0f},
      {{1, 1, big}, 3, static_cast<float>(big + 2) / 3.0f},
  };
  EXPECT_EQ(11.0f / 3.0f, 3.6666667f);
  // Shows that the two orders still differ after the division; otherwise the last two cases could
  // not tell them apart.
  EXPECT_NE(static_cast<float>(big) / 3.0f, static_cast<float>(big + 2) / 3.0f);
  for (const AverageCase& c : cases) {
    std::string content;
    for (std::size_t k = 0; k < c.lengths.size(); ++k) {
      content += ">s" + std::to_string(k) + "\n" + std::string(c.lengths[k], 'A') + "\n";
    }
    read(content, c.total);
    // Exact comparison is needed: the quotients for the two orders, 5592405.5 and 5592406, are
    // neighbouring floats, which EXPECT_FLOAT_EQ would accept as equal.
    EXPECT_EQ(state().avg_len, c.average) << "lengths of " << c.lengths.size() << " sequences";
  }
}

TEST_F(FastaReader, ReportsAFileThatCannotBeOpenedAndLeavesTheTablesEmpty) {
  // A directory exists but is no readable file, and it must end in the same report as a missing
  // path.
  for (const std::string& name : {dir_ + "/missing.fa", dir_}) {
    resetState();
    state().file_seq = name;
    state().TOTAL = 3;
    // A nonzero marker, so that any write to avg_len on the failure path shows up.
    state().avg_len = 2.5f;
    CaptureStdout();
    { plcs engine; }
    EXPECT_EQ(GetCapturedStdout(), "ERROR OPENING FILE: " + name + "\n");
    const RunState& s = state();
    EXPECT_TRUE(s.inputUnreadable);
    // Names stay empty here, without the padding that a successful read applies.
    EXPECT_EQ(s.seqnam, std::vector<std::string>(3));
    EXPECT_EQ(s.sequences, std::vector<std::string>(3));
    EXPECT_EQ(s.seq, std::vector<std::string>(3));
    EXPECT_EQ(s.alcs, std::vector<std::string>(3));
    EXPECT_EQ(s.seqlen, std::vector<int>(3, 0));
    EXPECT_EQ(s.avg_len, 2.5f) << "avg_len keeps its value";
  }
}

}  // namespace
}  // namespace zorvi
