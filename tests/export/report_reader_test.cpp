// The report reader: reports written by zorvi's own report writer read back exactly (random
// names and rows with any byte a report can hold), and every kind of file that is not such a
// report refused with the line at fault.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "align/population.h"
#include "export/report_reader.h"
#include "run/run_state.h"
#include "support/fixtures.h"

namespace zorvi::exporting {
namespace {

using zorvi::testing::readFile;
using zorvi::testing::setAlignment;
using zorvi::testing::testScratchDirectory;

// Sends random alignments through zorvi's own writer and back through the reader, and feeds the
// reader faulty texts to check the line and message it answers with. A Source goes through
// zorviReport into r.zorvi in the fixture's directory, comes back through readReportFile or, from
// the returned text, through readText, and expectSame compares the two. zorviReport works on the
// global run state, which it resets first, and every call within a test writes to the same path. A
// test must therefore read the file before it writes the next report.
struct Source {
  std::vector<std::string> names;  // unpadded
  std::vector<std::string> rows;
  std::string consensus;
};

// Writes `source` with zorvi's report writer and returns the report's text.
std::string zorviReport(const Source& source, const std::string& directory) {
  // Population holds no data; it is made on an empty run state before the rows are set.
  resetState();
  Population writer(1);
  setAlignment(source.rows, source.consensus);
  RunState& s = state();
  std::size_t width = 0;
  for (const std::string& name : source.names) width = std::max(width, name.size());
  s.seqnam = source.names;
  // Every name is filled with blanks to the longest one, so {"ab", ""} becomes two names of 2
  // characters. The caller's source keeps the unpadded names, which are what the reader must
  // return.
  for (std::string& name : s.seqnam) name.resize(width, ' ');
  s.LLCS = 3;
  s.avg_len = 2.5f;
  s.F1 = 2;
  s.F2 = 3;
  // Seven digits, so that the score is written in exponent form;
  // ReadsBackWhatZorviWroteForEveryShape looks for -1.23457e+06.
  s.F3 = -1234567;
  s.F4 = 5;
  s.F5 = 1;
  s.file_msa = directory + "/r.zorvi";
  ::testing::internal::CaptureStdout();
  // The writer's output to stdout is captured to keep it out of the test log. The result is held
  // in a variable so that the capture has ended before it is checked.
  const bool written = writer.displayPopulationF("Resulting MSA", 1);
  ::testing::internal::GetCapturedStdout();
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_TRUE(written);
  return readFile(s.file_msa);
}

// Reads from memory instead of a file. The default hint of 0 stands for an unknown size, so the
// reader has to do without it.
ReadResult readText(const std::string& text, std::size_t sizeHint = 0) {
  std::istringstream in(text);
  return readReport(in, sizeHint);
}

// The row count and width are fatal checks, since the row comparison below relies on them. A fatal
// failure leaves only this helper; the calling test goes on.
void expectSame(const ExportAlignment& a, const Source& source) {
  ASSERT_EQ(a.nseq, source.rows.size());
  const std::size_t width = source.rows.empty() ? 0 : source.rows[0].size();
  ASSERT_EQ(a.width, width);
  if (width == 0) {
    EXPECT_TRUE(a.names.empty()) << "a report of width 0 holds no names";
  } else {
    EXPECT_EQ(a.names, source.names);
  }
  for (std::size_t r = 0; r < source.rows.size(); ++r) {
    ASSERT_EQ(a.row(r), source.rows[r]) << "row " << r;
  }
  // A single row has no consensus lines in the report, so its consensus must come back empty even
  // though randomSource fills one in.
  EXPECT_EQ(a.consensus, source.rows.size() > 1 ? source.consensus : "");
}

// Bytes a report can hold in a name (no blank, line feed or zero byte) or in a row (no line
// feed or zero byte; blanks and carriage returns are residues like any other byte).
std::string randomBytes(std::mt19937& rng, std::size_t length, bool name) {
  std::string text;
  std::uniform_int_distribution<int> byte(1, 255), kind(0, 9);
  while (text.size() < length) {
    // About 7 in 10 characters come from the 21 common ones (20 letters and the gap), the rest
    // from any byte from 1 to 255. The zero byte is thus never drawn.
    char c = kind(rng) < 7 ? "ACDEFGHIKLMNPQRSTVWY-"[rng() % 21] : static_cast<char>(byte(rng));
    // A byte the report cannot hold is drawn again, not dropped, so the text still reaches exactly
    // the length asked for.
    if (c == '\n' || (name && c == ' ')) continue;
    text += c;
  }
  return text;
}

Source randomSource(std::mt19937& rng, std::size_t rows, std::size_t width) {
  Source s;
  for (std::size_t r = 0; r < rows; ++r) {
    // Lengths run from 0 to 12, so empty names and names of unequal length turn up in the same
    // report and the padding is put to the test.
    s.names.push_back(randomBytes(rng, rng() % 13, true));
    s.rows.push_back(randomBytes(rng, width, false));
  }
  // The marks are drawn without regard to the rows. The reader must hand back the marks as they
  // stand in the report, not work them out from the residues.
  for (std::size_t c = 0; c < width; ++c) s.consensus += "*:."[rng() % 3];
  return s;
}

class ReportReader : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so this call runs once per test.
  std::string directory_ = testScratchDirectory("export-reader-");
};

TEST_F(ReportReader, ReadsTheWorkedExample) {
  // The names take 3 characters and one blank follows, so residues and marks both start at column
  // 4, counted from 0.
  const std::string text =
      "Zorvi_v.1.0 by Zorvi developers, Nseq=2, AvgLen=4\n"
      ">s1 ACGT\n"
      ">s2 A-GT\n"
      "    *.**\n"
      "LCS=3  ID=3/75%  SY=3/75%  SP=1  PWS=5  NG=1\n";
  const ReadResult read = readText(text);
  ASSERT_TRUE(read.ok) << read.line << ": " << read.error;
  const ExportAlignment& a = read.alignment;
  EXPECT_EQ(a.headerLine, "Zorvi_v.1.0 by Zorvi developers, Nseq=2, AvgLen=4");
  EXPECT_EQ(a.nseq, 2u);
  EXPECT_EQ(a.avgLen, "4");
  EXPECT_EQ(a.scoreLine, "LCS=3  ID=3/75%  SY=3/75%  SP=1  PWS=5  NG=1");
  EXPECT_EQ(a.scores.lcs, "3");
  // The field 3/75% holds a count and a percentage; the percentage is kept as text, without its
  // sign.
  EXPECT_EQ(a.scores.idPercent, "75");
  EXPECT_EQ(a.scores.ng, "1");
  // The leading > is still part of the name at this stage; it is the export that takes it off.
  expectSame(a, {{">s1", ">s2"}, {"ACGT", "A-GT"}, "*.**"});
}

TEST_F(ReportReader, ReadsBackWhatZorviWroteForEveryShape) {
  // Widths around the block size, one row (no consensus lines), empty and odd names, rows
  // with blanks, tabs, carriage returns and bytes above 127.
  std::mt19937 rng(20261222);
  struct Shape {
    std::size_t rows, width;
  };
  // A block holds 70 columns: width 70 fills one, 71 needs a second with a single column, and 141
  // needs a third. Width 0 gives a report without row lines, with one row or several.
  const Shape shapes[] = {{1, 0},  {3, 0},  {1, 1},   {1, 70},  {1, 71},   {2, 1}, {2, 69},
                          {2, 70}, {2, 71}, {5, 140}, {5, 141}, {40, 333}, {7, 5}, {1, 500}};
  for (const Shape& shape : shapes) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(std::to_string(shape.rows) + " x " + std::to_string(shape.width));
      Source source = randomSource(rng, shape.rows, shape.width);
      if (round == 3) {
        // In the last round all names are empty, so zorviReport pads them to width 0 and the name
        // column holds nothing.
        for (std::string& name : source.names) name.clear();
      }
      const std::string report = zorviReport(source, directory_);
      const ReadResult fromFile = readReportFile(directory_ + "/r.zorvi");
      ASSERT_TRUE(fromFile.ok) << fromFile.line << ": " << fromFile.error << "\n" << report;
      expectSame(fromFile.alignment, source);
      // The search starts before the final line feed and so finds the one that ends the line
      // before. For "a\nbc\n", of size 5, it finds position 1, the last line starts at 2, and the
      // length 5 - 2 - 1 = 2 gives "bc".
      const std::size_t last = report.rfind('\n', report.size() - 2) + 1;
      EXPECT_EQ(fromFile.alignment.scoreLine, report.substr(last, report.size() - last - 1));
      EXPECT_EQ(fromFile.alignment.scores.sp, "-1.23457e+06");
      // Without a size hint the rows grow as the blocks come.
      const ReadResult fromStream = readText(report);
      ASSERT_TRUE(fromStream.ok) << fromStream.error;
      expectSame(fromStream.alignment, source);
    }
  }
}

TEST_F(ReportReader, ReadsLinesThatCrossTheReadBuffer) {
  // Over 2 MiB of report: lines run across the reader's 1 MiB chunks.
  std::mt19937 rng(7);
  // The residues alone come to 300 x 7001 = 2100300 bytes, just above 2 MiB (2097152). The width
  // is 100 full blocks and one column more.
  const Source source = randomSource(rng, 300, 7001);
  const std::string report = zorviReport(source, directory_);
  // Guards the test itself: with a smaller report no line might cross a chunk and the checks below
  // would prove little.
  ASSERT_GT(report.size(), 2u << 20);
  const ReadResult read = readReportFile(directory_ + "/r.zorvi");
  ASSERT_TRUE(read.ok) << read.line << ": " << read.error;
  expectSame(read.alignment, source);
  // A wrong size hint only costs allocations.
  const ReadResult hinted = readText(report, 1000);
  // The hint of 1000 is far below the real size, yet the result must be the same as without it.
  ASSERT_TRUE(hinted.ok);
  expectSame(hinted.alignment, source);
}

struct BadReport {
  const char* what;
  std::string text;
  std::size_t line;
  const char* message;  // a part of the message
};

// GoogleTest finds this function through the namespace of BadReport. A failing case then shows its
// short description and not its text, which can run to 70000 bytes.
void PrintTo(const BadReport& c, std::ostream* os) { *os << c.what; }

// The header promises two rows, so a case built on it needs two row lines and a consensus line in
// each block, or it is cut short.
const std::string kHeader = "Zorvi_v.1.0 by Zorvi developers, Nseq=2, AvgLen=4\n";
const std::string kScore = "LCS=3  ID=3/75%  SY=3/75%  SP=1  PWS=5  NG=1\n";
// Exactly one full block, which a second block may follow; one residue more makes the block too
// wide.
const std::string k70(70, 'A');
const std::string kMarks70(70, '*');

class BadReports : public ::testing::TestWithParam<BadReport> {};

TEST_P(BadReports, AreRefusedWithTheLineAtFault) {
  const BadReport& c = GetParam();
  const ReadResult read = readText(c.text);
  ASSERT_FALSE(read.ok);
  EXPECT_EQ(read.line, c.line) << read.error;
  // Only a part of the message is compared, so its wording may change around that part.
  EXPECT_NE(read.error.find(c.message), std::string::npos) << read.error;
  EXPECT_EQ(read.error.find('\n'), std::string::npos) << "one line";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadReports,
    ::testing::Values(
        BadReport{"empty file", "", 1, "empty"},
        BadReport{"FASTA instead of a report", ">s1\nACGT\n", 1, "not a zorvi report"},
        BadReport{"header without Nseq", "Zorvi_v.1.0 by x, AvgLen=4\n" + kScore, 1, "header"},
        BadReport{"Nseq of 0", "Zorvi_v.1.0 by x, Nseq=0, AvgLen=4\n" + kScore, 1, "header"},
        BadReport{"AvgLen not a number", "Zorvi_v.1.0 by x, Nseq=1, AvgLen=four\n" + kScore, 1,
                  "header"},
        BadReport{"only a header", kHeader, 1, "score line"},
        BadReport{"rows of unequal length", kHeader + ">s1 ACGT\n>s2 A-G\n    *.**\n" + kScore, 3,
                  "unequal length"},
        BadReport{"consensus of another width", kHeader + ">s1 ACGT\n>s2 A-GT\n    *.*\n" + kScore,
                  4, "consensus"},
        BadReport{"consensus with a foreign mark",
                  kHeader + ">s1 ACGT\n>s2 A-GT\n    *x**\n" + kScore, 4, "consensus"},
        BadReport{"consensus indented past the residues",
                  kHeader + ">s1 ACGT\n>s2 A-GT\n     *.*\n" + kScore, 2, "name column"},
        BadReport{"consensus indented past every name",
                  kHeader + ">s1  ACG\n>s2  A-G\n     *.*\n" + kScore, 4, "indentation"},
        BadReport{"a second block with other names",
                  kHeader + ">s1 " + k70 + "\n>s2 " + k70 + "\n    " + kMarks70 +
                      "\n>s1 AC\n>s3 AC\n    **\n" + kScore,
                  6, "differs from the first block"},
        BadReport{"a block after a short block",
                  kHeader + ">s1 ACGT\n>s2 A-GT\n    *.**\n>s1 AC\n>s2 AC\n    **\n" + kScore, 5,
                  "fewer than 70"},
        BadReport{"a block wider than 70",
                  kHeader + ">s1 " + k70 + "A\n>s2 " + k70 + "A\n    " + kMarks70 + "*\n" + kScore,
                  2, "1 to 70"},
        BadReport{"missing score line", kHeader + ">s1 ACGT\n>s2 A-GT\n    *.**\n", 4,
                  "score line"},
        BadReport{"score line with a field missing",
                  kHeader + ">s1 ACGT\n>s2 A-GT\n    *.**\nLCS=3  ID=3/75%  SY=3/75%  SP=1\n", 5,
                  "score line"},
        BadReport{
            "truncated last block",
            kHeader + ">s1 " + k70 + "\n>s2 " + k70 + "\n    " + kMarks70 + "\n>s1 AC\n" + kScore,
            6, "cut short"},
        BadReport{"truncated first block", kHeader + ">s1 ACGT\n" + kScore, 3, "cut short"},
        BadReport{"last line without a line end",
                  kHeader + ">s1 ACGT\n>s2 A-GT\n    *.**\nLCS=3  ID=3/75%", 5, "line end"},
        BadReport{"a zero byte", kHeader + ">s1 AC" + std::string(1, '\0') + "T\n>s2 A-GT\n", 2,
                  "zero byte"},
        BadReport{"a lone row without a blank",
                  "Zorvi_v.1.0 by x, Nseq=1, AvgLen=4\n>s1ACGT\n" + kScore, 2, "row line"},
        BadReport{"text in the indentation of the first consensus line",
                  kHeader + ">s1 ACGT\n>s2 A-GT\nx   *.**\n" + kScore, 4, "consensus line"},
        BadReport{"text in the indentation of a later consensus line",
                  kHeader + ">s1 " + k70 + "\n>s2 " + k70 + "\n    " + kMarks70 +
                      "\n>s1 AC\n>s2 AC\nx   **\n" + kScore,
                  7, "consensus line"},
        BadReport{"a mark in the indentation of a later consensus line",
                  kHeader + ">s1 " + k70 + "\n>s2 " + k70 + "\n    " + kMarks70 +
                      "\n>s1 AC\n>s2 AC\n  * **\n" + kScore,
                  7, "consensus line"},
        BadReport{"a header line past 64 KiB",
                  "Zorvi_v.1.0 by " + std::string(70000, 'x') + ", Nseq=2, AvgLen=4\n" + kScore, 1,
                  "runs past 65536 bytes"},
        BadReport{"a first-block line longer than the block's first line",
                  kHeader + ">s1 ACGT\n>s2 " + std::string(300, 'A') + "\n    *.**\n" + kScore, 3,
                  "more than 256 bytes"},
        BadReport{"a later block line longer than the name column and 70 columns",
                  kHeader + ">s1 " + k70 + "\n>s2 " + k70 + "\n    " + kMarks70 + "\n>s1 " +
                      std::string(400, 'A') + "\n>s2 AC\n    **\n" + kScore,
                  5, "more than 256 bytes"},
        BadReport{"a line after the score line",
                  kHeader + ">s1 ACGT\n>s2 A-GT\n    *.**\n" + kScore + "more\n", 5,
                  "differs from the first block"}));

TEST_F(ReportReader, TakesANameOfAnyLength) {
  // The bound on line lengths must not refuse a real report: a name of 2 MiB, across the
  // reader's chunks and far past the longest header, in a report of three blocks.
  std::mt19937 rng(16);
  // 141 columns make blocks of 70, 70 and 1.
  Source source = randomSource(rng, 3, 141);
  // One character is added to the 2 MiB for the > set below. zorviReport pads the other two names
  // to the same width, so every row line of the report is longer than 2 MiB.
  source.names[1].assign(1 + (2 << 20), 'n');
  source.names[1][0] = '>';
  zorviReport(source, directory_);
  const ReadResult read = readReportFile(directory_ + "/r.zorvi");
  ASSERT_TRUE(read.ok) << read.line << ": " << read.error;
  expectSame(read.alignment, source);
}

TEST_F(ReportReader, NamesTheReasonWhenTheFileCannotBeOpened) {
  const ReadResult missing = readReportFile(directory_ + "/none.zorvi");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.line, 0u);
  EXPECT_NE(missing.error.find("cannot open"), std::string::npos) << missing.error;
  // On Linux a directory can be opened for reading and only the read fails, so it needs an answer
  // of its own.
  const ReadResult folder = readReportFile(directory_);
  EXPECT_FALSE(folder.ok);
  EXPECT_NE(folder.error.find("directory"), std::string::npos) << folder.error;
}

}  // namespace
}  // namespace zorvi::exporting
