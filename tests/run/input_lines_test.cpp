// Reading the input file line by line, and the counting pass built on it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run/counting_pass.h"
#include "run/line_reader.h"
#include "run/run_state.h"
#include "run/usage.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// A scratch directory named after the running test, so tests can run in parallel.
std::string testDirectory() { return testing::testScratchDirectory("lines-"); }

std::vector<std::string> allLines(const std::string& path) {
  LineReader reader(path);
  EXPECT_TRUE(reader.ok()) << path;
  std::vector<std::string> lines;
  std::string line;
  while (reader.next(line)) lines.push_back(line);
  return lines;
}

// Shows control bytes, so a failing case says which byte is off.
std::string shown(const std::string& text) {
  std::string out;
  for (unsigned char ch : text) {
    if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\0') {
      out += "\\0";
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

struct LineCase {
  std::string content;
  std::vector<std::string> lines;
};

TEST(LineReaderRules, SplitsTheFileIntoLinesByItsLineRules) {
  using namespace std::string_literals;
  const std::vector<LineCase> cases = {
      {"", {}},
      {"abc\ndef\n", {"abc", "def"}},
      {"abc\r\ndef\r\n", {"abc", "def"}},
      {"a\rb\n", {"a\rb"}},             // a carriage return inside a line stays
      {"\rab\n", {"\rab"}},
      {"ab\r\r\n", {"ab\r"}},           // only the one directly before the line feed goes
      {"a\n\rb\n", {"a", "\rb"}},
      {"\r\n", {""}},
      {"abc\ndef", {"abc", "def"}},     // an unterminated last line is read
      {"abc\ndef\r", {"abc", "def"}},   // ... and a CR at its very end is the line ending
      {"a\rb", {"a\rb"}},
      {"\r", {""}},
      {"x", {"x"}},
      {"\n", {""}},
      {"\n\n\n", {"", "", ""}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\n\r\n\r\nb", {"a", "", "", "b"}},
      {"ab\0cd\n"s, {"ab"}},            // a zero byte ends the line's content
      {"ab\0cd\r\n"s, {"ab"}},
      {"ab\r\0\n"s, {"ab\r"}},          // this CR is not directly before the line feed
      {"\0ab\nxy\n"s, {"", "xy"}},      // the line after a zero byte is read normally
      {"ab\0cd"s, {"ab"}},
      {"ab\0\0\0\n\0\n"s, {"ab", ""}},
      {"\x80\xff\t \xe9\n", {"\x80\xff\t \xe9"}},  // any other byte is line content
  };
  const std::string dir = testDirectory();
  int index = 0;
  for (const LineCase& c : cases) {
    const std::string path = dir + "/case" + std::to_string(index++);
    testing::writeFile(path, c.content);
    const std::vector<std::string> lines = allLines(path);
    ASSERT_EQ(lines.size(), c.lines.size()) << "content \"" << shown(c.content) << "\"";
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k], c.lines[k])
          << "line " << k << " of \"" << shown(c.content) << "\": got \"" << shown(lines[k])
          << "\"";
    }
  }
}

TEST(LineReaderRules, ReadsVeryLongLinesWhole) {
  const std::string dir = testDirectory();
  std::string longLine;
  for (int k = 0; k < 100000; ++k) longLine.push_back(static_cast<char>('A' + k % 26));
  const std::string path = dir + "/long.txt";
  testing::writeFile(path, ">h\n" + longLine + "\r\n" + std::string(999, 'C') + "\nend");
  const std::vector<std::string> lines = allLines(path);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], ">h");
  EXPECT_EQ(lines[1], longLine);
  EXPECT_EQ(lines[2], std::string(999, 'C'));
  EXPECT_EQ(lines[3], "end");
}

TEST(LineReaderRules, KeepsReportingTheEndAndHandsBackAnEmptyLine) {
  const std::string dir = testDirectory();
  const std::string path = dir + "/one.txt";
  testing::writeFile(path, "only\n");
  LineReader reader(path);
  ASSERT_TRUE(reader.ok());
  std::string line;
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "only");
  EXPECT_FALSE(reader.next(line));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(reader.next(line));
}

TEST(LineReaderRules, CannotOpenAMissingFileOrADirectory) {
  const std::string dir = testDirectory();
  for (const std::string& path : {dir + "/missing.fa", dir, std::string()}) {
    LineReader reader(path);
    EXPECT_FALSE(reader.ok()) << "'" << path << "'";
    std::string line = "left over";
    EXPECT_FALSE(reader.next(line)) << "'" << path << "'";
    EXPECT_EQ(line, "");
  }
}

struct CountCase {
  std::string content;
  int headers;
};

TEST(CountingPass, CountsTheLinesWhoseFirstByteIsAHeaderMark) {
  using namespace std::string_literals;
  const std::vector<CountCase> cases = {
      {"", 0},
      {"\n\n", 0},
      {">s1\nACGT\n", 1},
      {">s1\nACGT\n>s2\nAC\n>s3\n", 3},
      {" >s1\nACGT\n", 0},             // only the first byte is tested
      {"\t>s1\n", 0},
      {"AC>GT\n", 0},                  // a '>' inside a line does not count
      {"ACGT\n>s1\n", 1},
      {">s1\nAC\n>s2", 2},             // an unterminated header still counts
      {">s1\r\nAC\r\n>s2\r", 2},
      {">", 1},
      {">>\n>\n", 2},
      {"\0>s1\n>s2\n"s, 1},            // a zero byte first leaves an empty line
      {"AC\0\n>s1\n"s, 1},
      {"\r>s1\n", 0},
      {std::string(5000, 'A') + ">\n>s\n", 1},
      {std::string(">").append(5000, 'A') + "\n" + std::string(5000, 'C') + "\n>t", 2},
  };
  const std::string dir = testDirectory();
  int index = 0;
  for (const CountCase& c : cases) {
    const std::string path = dir + "/case" + std::to_string(index++) + ".fa";
    testing::writeFile(path, c.content);
    const std::optional<int> count = countHeaders(path);
    ASSERT_TRUE(count.has_value()) << "content \"" << shown(c.content.substr(0, 40)) << "\"";
    EXPECT_EQ(*count, c.headers) << "content \"" << shown(c.content.substr(0, 40)) << "\"";
  }
}

TEST(CountingPass, GivesNothingForAFileThatCannotBeOpened) {
  const std::string dir = testDirectory();
  EXPECT_FALSE(countHeaders(dir + "/missing.fa").has_value());
  EXPECT_FALSE(countHeaders(dir).has_value());
}

std::string usageText() {
  CaptureStdout();
  msg();
  return GetCapturedStdout();
}

struct TotalCase {
  const char* name;
  std::string content;  // nothing is written when the file should be missing
  bool writeIt;
  int rank;
  int result;
  std::string printedAfterUsage;  // empty: nothing is printed at all
};

TEST(CountingPass, SetsTotalOrPrintsTheUsageTextAndTheReasonOnRankZero) {
  const std::string dir = testDirectory();
  const std::string missing = dir + "/missing.fa";
  const std::vector<TotalCase> cases = {
      {"two sequences", ">a\nAC\n>b\nGT\n", true, 0, 0, ""},
      {"two sequences on rank 3", ">a\nAC\n>b\nGT\n", true, 3, 0, ""},
      {"missing file", "", false, 0, -1, "ERROR OPENING FILE: " + missing + "\n"},
      {"missing file on rank 1", "", false, 1, -1, ""},
      {"empty file", "", true, 0, -1, "SEQUENCES IN A FILE MUST BE IN FASTA FORMAT !!!\n\n"},
      {"no header", "ACGT\n AC>GT\n", true, 0, -1,
       "SEQUENCES IN A FILE MUST BE IN FASTA FORMAT !!!\n\n"},
      {"no header on rank 2", "ACGT\n", true, 2, -1, ""},
  };
  const std::string usage = usageText();
  for (const TotalCase& c : cases) {
    resetState();
    state().my_id = c.rank;
    state().TOTAL = 77;
    state().file_seq = missing;
    if (c.writeIt) {
      state().file_seq = dir + "/" + std::string(c.name) + ".fa";
      testing::writeFile(state().file_seq, c.content);
    }
    CaptureStdout();
    const int result = getTOTAL();
    const std::string printed = GetCapturedStdout();
    EXPECT_EQ(result, c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(state().TOTAL, 2) << c.name;
      EXPECT_EQ(printed, "") << c.name;
    } else {
      EXPECT_EQ(state().TOTAL, 77) << c.name << ": TOTAL is written only on success";
      const std::string expected = c.printedAfterUsage.empty() ? "" : usage + c.printedAfterUsage;
      EXPECT_EQ(printed, expected) << c.name;
    }
  }
  resetState();
}

}  // namespace
}  // namespace zorvi
