// The report file: header line, the rows in blocks of 70 columns with the consensus row under
// each block, the score line; and what the writer says on standard output.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "align/population.h"
#include "report/report_text.h"
#include "run/run_state.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

using testing::readFile;
using testing::setAlignment;
using testing::testScratchDirectory;
using testing::writeFile;

// Members follow the order the tests brace-initialise them in, and an empty {} gives all zeros. On
// the score line LLCS comes out as LCS, F1 as ID, F2 as SY, F3 as SP, F4 as PWS and F5 as NG;
// avgLen goes to the header.
struct Scores {
  // Needs 64 bits: one case stores 123456789012 here and expects every digit of it in the report.
  std::int64_t LLCS = 0;
  float avgLen = 0, F1 = 0, F2 = 0, F3 = 0, F4 = 0, F5 = 0;
};

// Splits at line feeds and drops them. A last line without its line feed gets a marker appended,
// so an unterminated report fails the comparison instead of passing as complete. Empty text gives
// no lines, and a closing line feed adds no empty line: "a\n\nb" gives "a", "" and "b<no line
// feed>".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from) + "<no line feed>");
      break;
    }
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// Population holds no data; it is made on an empty run state before each test sets its own.
Population makeWriter() {
  resetState();
  return Population(1);
}

// GoogleTest builds a new fixture for each test, so the member initialisers below reset the run
// state every time. A test then calls setReportState, changes single fields of the state if it
// needs to, and calls write last.
class ReportWriter : public ::testing::Test {
 protected:
  // A run state ready for the writer, the report file in this test's own directory.
  void setReportState(const std::vector<std::string>& names, const std::vector<std::string>& rows,
                      const std::string& consensus, const Scores& scores) {
    setAlignment(rows, consensus);
    RunState& s = state();
    s.seqnam = names;
    s.LLCS = scores.LLCS;
    s.avg_len = scores.avgLen;
    s.F1 = scores.F1;
    s.F2 = scores.F2;
    s.F3 = scores.F3;
    s.F4 = scores.F4;
    s.F5 = scores.F5;
    // Set again on each call, so a test that wants another report name must assign file_msa after
    // this method.
    s.file_msa = directory_ + "/out.zorvi";
  }

  // Runs the writer; returns its result and keeps what it printed.
  bool write() {
    ::testing::internal::CaptureStdout();
    const bool ok = writer_.displayPopulationF("Resulting MSA", 4);
    // Ends the capture begun above. GoogleTest allows one capture of standard output at a time,
    // and some tests call write in a loop, so the two calls must stay paired on every path.
    printed_ = ::testing::internal::GetCapturedStdout();
    return ok;
  }

  // Takes the name from the run state, as the tests do when they move the report, and not from
  // directory_.
  std::vector<std::string> reportLines() const { return linesOf(readFile(state().file_msa)); }

  Population writer_ = makeWriter();
  std::string directory_ = testScratchDirectory("report-");
  std::string printed_;
};

// The header's author credit is free text between these two pieces.
void expectHeader(const std::string& line, const std::string& ending) {
  const std::string start = "Zorvi_v.1.0 by ";
  // The strict comparison demands at least one character of credit between the two pieces. It also
  // guards the subtraction below: a line shorter than the ending would wrap the unsigned position
  // and make substr throw.
  ASSERT_GT(line.size(), start.size() + ending.size()) << line;
  EXPECT_EQ(line.substr(0, start.size()), start) << line;
  EXPECT_EQ(line.substr(line.size() - ending.size()), ending) << line;
}

// Five lines are the header, two rows, one consensus line and the scores. Names of three
// characters and a space put the consensus four columns in. The mean length 3.5 is shown as 4, and
// 3 * 100 / 4 columns gives the 75%.
TEST_F(ReportWriter, WritesTheWorkedExampleInFiveLines) {
  setReportState({">s1", ">s2"}, {"ACGT", "A-GT"}, "*.**", {3, 3.5f, 3, 3, 1, 5, 1});
  ASSERT_TRUE(write());
  const std::vector<std::string> lines = reportLines();
  ASSERT_EQ(lines.size(), 5u);
  expectHeader(lines[0], ", Nseq=2, AvgLen=4");
  EXPECT_EQ(lines[1], ">s1 ACGT");
  EXPECT_EQ(lines[2], ">s2 A-GT");
  EXPECT_EQ(lines[3], "    *.**");
  EXPECT_EQ(lines[4], "LCS=3  ID=3/75%  SY=3/75%  SP=1  PWS=5  NG=1");
  EXPECT_EQ(printed_, "\n") << "one empty line after a report";
}

struct BlockCase {
  std::size_t width;
  std::vector<std::size_t> blocks;  // columns of each block, in order
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing parameter, in
// place of the raw bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << "width " << c.width; }

class ReportBlocks : public ReportWriter, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ReportBlocks, CutTheColumnsIntoBlocksOfSeventy) {
  const BlockCase& c = GetParam();
  // Rows and consensus of distinct characters per column, so a shifted cut shows.
  std::string row0, row1, consensus;
  // Neither 26 nor 3 divides 70, so a new block does not start with the characters of the one
  // before: column 70 holds 'S', 's' and ':', while column 0 holds 'A', 'a' and '*'.
  for (std::size_t col = 0; col < c.width; ++col) {
    row0 += static_cast<char>('A' + col % 26);
    row1 += static_cast<char>('a' + col % 26);
    consensus += "*:."[col % 3];
  }
  // Both names are six characters long, the second filled up with spaces, so the consensus line is
  // expected to start with seven spaces.
  setReportState({">first", ">b    "}, {row0, row1}, consensus, {});
  ASSERT_TRUE(write());
  const std::vector<std::string> lines = reportLines();
  // Header and score line, plus two rows and a consensus line for each block: width 141 has three
  // blocks and so 11 lines.
  ASSERT_EQ(lines.size(), 2 + 3 * c.blocks.size());
  std::size_t q = 0;
  for (std::size_t b = 0; b < c.blocks.size(); ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    EXPECT_EQ(lines[1 + 3 * b], ">first " + row0.substr(q, c.blocks[b]));
    EXPECT_EQ(lines[2 + 3 * b], ">b     " + row1.substr(q, c.blocks[b]));
    EXPECT_EQ(lines[3 + 3 * b], "       " + consensus.substr(q, c.blocks[b]));
    q += c.blocks[b];
  }
  // Checks the case itself: the listed blocks must add up to the width, or columns at the end
  // would go uncompared.
  EXPECT_EQ(q, c.width);
  EXPECT_EQ(lines.back().substr(0, 4), "LCS=");
}

// The widths lie on and beside multiples of 70. At 70 and 140 the last block is full, and no empty
// block may follow it; at 71 and 141 a block of a single column must.
INSTANTIATE_TEST_SUITE_P(Widths, ReportBlocks,
                         ::testing::Values(BlockCase{1, {1}}, BlockCase{69, {69}},
                                           BlockCase{70, {70}}, BlockCase{71, {70, 1}},
                                           BlockCase{140, {70, 70}}, BlockCase{141, {70, 70, 1}}),
                         [](const auto& info) {
                           // Parameter names must be unique within the suite and hold only
                           // letters, digits and underscores, so the width is joined on without a
                           // separator.
                           return "Width" + std::to_string(info.param.width);
                         });

// The consensus is set to 75 stars and still must not appear. The 75 columns split into 70 and 5,
// which with header and score line makes four lines.
TEST_F(ReportWriter, SingleRowHasNoConsensusLines) {
  const std::string row(75, 'K');
  setReportState({">only"}, {row}, std::string(75, '*'), {0, 75, 75, 75, 0, 75, 0});
  ASSERT_TRUE(write());
  const std::vector<std::string> lines = reportLines();
  ASSERT_EQ(lines.size(), 4u);
  expectHeader(lines[0], ", Nseq=1, AvgLen=75");
  EXPECT_EQ(lines[1], ">only " + std::string(70, 'K'));
  EXPECT_EQ(lines[2], ">only KKKKK");
  EXPECT_EQ(lines[3], "LCS=0  ID=75/100%  SY=75/100%  SP=0  PWS=75  NG=0");
}

// The width is the divisor of both percentages, so each case picks it together with F1 and F2.
struct NumberCase {
  const char* name;
  std::size_t width;
  Scores scores;
  std::string headerEnding;
  std::string scoreLine;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class ReportNumbers : public ReportWriter, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(ReportNumbers, AreWrittenInTheGeneralFloatingForm) {
  const NumberCase& c = GetParam();
  setReportState({">x", ">y"}, {std::string(c.width, 'A'), std::string(c.width, 'A')},
                 std::string(c.width, '*'), c.scores);
  ASSERT_TRUE(write());
  const std::vector<std::string> lines = reportLines();
  ASSERT_GE(lines.size(), 2u);
  // The endings here start at AvgLen; the row count before it falls into the part expectHeader
  // leaves unchecked.
  expectHeader(lines.front(), c.headerEnding);
  EXPECT_EQ(lines.back(), c.scoreLine);
}

// Scores and percentages show six significant digits and change to an exponent from a million on:
// 999999 stays plain, 1e6 becomes 1e+06. LCS is an integer and is written in full. The mean length
// is rounded first, and 2.5 must give 3, where rounding halves to even would give 2.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReportNumbers,
    ::testing::Values(
        NumberCase{"TwoThirds",
                   3,
                   {1, 3, 2, 3, 2, 6, 0},
                   ", AvgLen=3",
                   "LCS=1  ID=2/66.6667%  SY=3/100%  SP=2  PWS=6  NG=0"},
        NumberCase{"ExponentForms",
                   10,
                   {-5, 10, 0, 10, -1234567, 1e6f, 1234567},
                   ", AvgLen=10",
                   "LCS=-5  ID=0/0%  SY=10/100%  SP=-1.23457e+06  PWS=1e+06  NG=1.23457e+06"},
        NumberCase{"LargestPlainForm",
                   10,
                   {0, 10, 1, 2, 999999, 100000, 0.5f},
                   ", AvgLen=10",
                   "LCS=0  ID=1/10%  SY=2/20%  SP=999999  PWS=100000  NG=0.5"},
        // The percentage is formed in single precision: 23 * 100 / 31 gives 74.1936, where
        // double precision would give 74.1935.
        NumberCase{"SinglePrecisionPercentage",
                   31,
                   {0, 31, 23, 31, 0, 0, 0},
                   ", AvgLen=31",
                   "LCS=0  ID=23/74.1936%  SY=31/100%  SP=0  PWS=0  NG=0"},
        // value * 100 / width: 800 / 31 gives 25.8065, while value / width * 100 would give
        // 25.8064.
        NumberCase{"PercentageMultipliesBeforeDividing",
                   31,
                   {0, 31, 8, 31, 0, 0, 0},
                   ", AvgLen=31",
                   "LCS=0  ID=8/25.8065%  SY=31/100%  SP=0  PWS=0  NG=0"},
        NumberCase{"HalfRoundsUp",
                   3,
                   {0, 2.5f, 0, 0, 0, 0, 0},
                   ", AvgLen=3",
                   "LCS=0  ID=0/0%  SY=0/0%  SP=0  PWS=0  NG=0"},
        NumberCase{"BelowHalfRoundsDown",
                   3,
                   {0, 2.49f, 0, 0, 0, 0, 0},
                   ", AvgLen=2",
                   "LCS=0  ID=0/0%  SY=0/0%  SP=0  PWS=0  NG=0"},
        NumberCase{"LongMeanLength",
                   3,
                   {0, 3666666.7f, 0, 0, 0, 0, 0},
                   ", AvgLen=3.66667e+06",
                   "LCS=0  ID=0/0%  SY=0/0%  SP=0  PWS=0  NG=0"},
        NumberCase{"LargeBackbone",
                   3,
                   {123456789012LL, 3, 0, 0, 0, 0, 0},
                   ", AvgLen=3",
                   "LCS=123456789012  ID=0/0%  SY=0/0%  SP=0  PWS=0  NG=0"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no columns there are no blocks, only header and score line. The percentages must come out
// as 0, although 0 * 100 / 0 in floating point would be not-a-number.
TEST_F(ReportWriter, ZeroWidthWritesZeroPercentages) {
  setReportState({">s1", ">s2"}, {"", ""}, "", {});
  ASSERT_TRUE(write());
  const std::vector<std::string> lines = reportLines();
  ASSERT_EQ(lines.size(), 2u);
  expectHeader(lines[0], ", Nseq=2, AvgLen=0");
  EXPECT_EQ(lines[1], "LCS=0  ID=0/0%  SY=0/0%  SP=0  PWS=0  NG=0");
  EXPECT_EQ(printed_, "\n");
}

TEST_F(ReportWriter, ReplacesAnExistingReport) {
  setReportState({">s1", ">s2"}, {"ACGT", "A-GT"}, "*.**", {3, 3.5f, 3, 3, 1, 5, 1});
  // The old content is far longer than the new report, so writing over it without dropping the
  // rest would leave x characters behind.
  writeFile(state().file_msa, std::string(5000, 'x') + "\nold report\n");
  ASSERT_TRUE(write());
  const std::string text = readFile(state().file_msa);
  EXPECT_EQ(text.find('x'), std::string::npos);
  EXPECT_EQ(linesOf(text).size(), 5u);
  // The expected ending is 46 characters long, counting the line feed on either side. It shows
  // that nothing follows the score line.
  EXPECT_EQ(text.substr(text.size() - 46), "\nLCS=3  ID=3/75%  SY=3/75%  SP=1  PWS=5  NG=1\n");
}

TEST_F(ReportWriter, ReportThatCannotBeCreatedGivesTheErrorLineAndNoEmptyLine) {
  setReportState({">s1", ">s2"}, {"ACGT", "A-GT"}, "*.**", {3, 3.5f, 3, 3, 1, 5, 1});
  const std::string name = directory_ + "/missing/out.zorvi";
  // Must come after setReportState, which sets the name itself. The folder "missing" does not
  // exist, so creation fails.
  state().file_msa = name;
  EXPECT_FALSE(write());
  EXPECT_EQ(printed_, "ERROR CREATING OUTPUT FILE !!!" + name + "\n");
  EXPECT_FALSE(std::filesystem::exists(name));
}

// A file-size limit makes the write fail part way: the old report stays whole, no temporary
// file is left beside it, and the failure is one line naming the report.
TEST_F(ReportWriter, ReportThatCannotBeWrittenLeavesTheOldOneAndSaysSo) {
  // Two rows of 5000 columns make more than 10000 bytes, well past the 4096 allowed below.
  setReportState({">s1", ">s2"}, {std::string(5000, 'A'), std::string(5000, 'A')},
                 std::string(5000, '*'), {3, 3.5f, 3, 3, 1, 5, 1});
  const std::string old = "old report\n";
  writeFile(state().file_msa, old);
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // back without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = write();
  // Restored before the result is checked, because the limit holds for the whole process and would
  // otherwise reach later tests and their files.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(printed_, "ERROR WRITING OUTPUT FILE !!!" + state().file_msa + "\n");
  EXPECT_EQ(readFile(state().file_msa), old);
  EXPECT_EQ(testing::namesIn(directory_), std::vector<std::string>{"out.zorvi"});
}

// The file is written a piece at a time; whatever the shape, it is the whole text reportText
// makes at once, and a large report comes in several pieces of bounded size.
TEST_F(ReportWriter, WrittenInPiecesIsTheWholeText) {
  struct Shape {
    int rows;
    std::size_t width;
    std::size_t nameLength;
  };
  const std::vector<Shape> shapes = {{1, 300, 4},    {2, 0, 3},      {5, 71, 9},
                                     {3, 140, 2000}, {2500, 700, 7}, {40, 60000, 5}};
  // A fixed seed gives the same rows on every run, so a failure can be repeated.
  std::mt19937 random(17);
  for (const Shape& shape : shapes) {
    std::vector<std::string> names, rows;
    for (int r = 0; r < shape.rows; ++r) {
      std::string name(shape.nameLength, static_cast<char>('a' + r % 26));
      name[0] = '>';
      names.push_back(name);
      std::string row(shape.width, '-');
      for (char& c : row) c = random() % 3 == 0 ? "ACDEFG"[random() % 6] : '-';
      rows.push_back(row);
    }
    setReportState(names, rows, std::string(shape.width, '.'), {2, 3.5f, 1, 2, 3, 4, 5});
    // Three routes are compared on one state: the text made at once, the file, and the pieces
    // joined in the order they are offered.
    const std::string whole = reportText();
    ASSERT_TRUE(write()) << shape.rows << " x " << shape.width;
    EXPECT_EQ(readFile(state().file_msa), whole) << shape.rows << " x " << shape.width;
    std::string joined;
    std::size_t pieces = 0, largest = 0;
    EXPECT_TRUE(writeReportPieces([&](std::string_view piece) {
      joined.append(piece);
      ++pieces;
      largest = std::max(largest, piece.size());
      return true;
    }));
    EXPECT_EQ(joined, whole);
    if (whole.size() > 3 * (std::size_t{1} << 20)) {
      EXPECT_GE(pieces, 3u) << shape.rows << " x " << shape.width;
      EXPECT_LT(largest, (std::size_t{1} << 20) + 2 * (shape.nameLength + 70 + 2));
    }
  }
}

// A refused piece ends the report: no further piece is offered, and the refusal is reported.
TEST_F(ReportWriter, PiecesStopAtTheFirstRefusedWrite) {
  setReportState({">s1", ">s2"}, {std::string(2000000, 'A'), std::string(2000000, '-')},
                 std::string(2000000, '.'), {});
  int offered = 0;
  // The first call returns true (1 < 2) and the second false (2 < 2). A writer that went on after
  // the refusal would raise the count to 3.
  EXPECT_FALSE(writeReportPieces([&](std::string_view) { return ++offered < 2; }));
  EXPECT_EQ(offered, 2);
}

// Rows held compact (letters and their columns) give the report the laid-out rows give, byte
// for byte, in the file, in pieces and whole: blocks of several widths, rows of no letters,
// rows of nothing but letters, reports of several pieces, and rows too many and wide to be laid
// out for the report all at once.
TEST_F(ReportWriter, CompactRowsWriteTheSameReport) {
  struct Shape {
    int rows;
    std::size_t width;
    int block;
  };
  // Block widths other than 70 are covered too: 1 gives a block for each of 140 columns, and 13
  // cuts 200 columns into 15 full blocks and one of 5.
  const std::vector<Shape> shapes = {{1, 300, 70}, {2, 0, 70},    {5, 71, 70},  {7, 140, 1},
                                     {9, 200, 13}, {2500, 700, 70}, {40, 60000, 70},
                                     {600, 60000, 70}};
  std::mt19937 random(19);
  for (const Shape& shape : shapes) {
    std::vector<std::string> names, rows;
    for (int r = 0; r < shape.rows; ++r) {
      std::string name(6, static_cast<char>('a' + r % 26));
      name[0] = '>';
      names.push_back(name);
      // The draw below is 0, 1 or 2 and becomes a letter when it is less than this: never for 0,
      // always for 3, one time in three for 1. In each group of four rows the second has no
      // letters and the third no gaps.
      const unsigned density = r % 4 == 1 ? 0 : r % 4 == 2 ? 3 : 1;  // none, all, a third
      std::string row(shape.width, '-');
      for (char& c : row) {
        if (random() % 3 < density) c = "ACDEFG"[random() % 6];
      }
      rows.push_back(row);
    }
    std::string consensus(shape.width, '.');
    for (char& c : consensus) c = ".:*"[random() % 3];
    // Sets the state afresh on every call, since the compact form empties the laid-out rows. It
    // also checks that the three outputs agree within one form before the two forms are compared.
    const auto report = [&](bool compact) {
      setReportState(names, rows, consensus, {2, 3.5f, 1, 2, 3, 4, 5});
      RunState& s = state();
      s.n_res = shape.block;
      s.threads = 3;
      if (compact) {
        s.rowsCompact = true;
        s.compact = compactRows(rows);
        // Empties the laid-out rows but keeps their number, so a writer that still read them could
        // not produce the right letters.
        for (int r = 0; r < s.TOTAL; ++r) s.aChromo[static_cast<std::size_t>(r)].clear();
      }
      std::string pieces;
      EXPECT_TRUE(writeReportPieces([&](std::string_view piece) {
        pieces.append(piece);
        return true;
      }));
      EXPECT_EQ(reportText(), pieces);
      EXPECT_TRUE(write());
      EXPECT_EQ(readFile(s.file_msa), pieces);
      return pieces;
    };
    // The laid-out form runs first and serves as the reference for the compact one.
    const std::string laid = report(false);
    EXPECT_EQ(report(true), laid) << shape.rows << " x " << shape.width;
  }
}

}  // namespace
}  // namespace zorvi
