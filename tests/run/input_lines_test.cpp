// Reading the input file line by line, and the counting pass built on it.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
      {"a\rb\n", {"a\rb"}},  // a carriage return inside a line stays
      {"\rab\n", {"\rab"}},
      {"ab\r\r\n", {"ab\r"}},  // only the one directly before the line feed goes
      {"a\n\rb\n", {"a", "\rb"}},
      {"\r\n", {""}},
      {"abc\ndef", {"abc", "def"}},    // an unterminated last line is read
      {"abc\ndef\r", {"abc", "def"}},  // ... and a CR at its very end is the line ending
      {"a\rb", {"a\rb"}},
      {"\r", {""}},
      {"x", {"x"}},
      {"\n", {""}},
      {"\n\n\n", {"", "", ""}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\n\r\n\r\nb", {"a", "", "", "b"}},
      {"ab\0cd\n"s, {"ab"}},  // a zero byte ends the line's content
      {"ab\0cd\r\n"s, {"ab"}},
      {"ab\r\0\n"s, {"ab\r"}},      // this CR is not directly before the line feed
      {"\0ab\nxy\n"s, {"", "xy"}},  // the line after a zero byte is read normally
      {"ab\0cd"s, {"ab"}},
      {"ab\0\0\0\n\0\n"s, {"ab", ""}},
      {"\x80\xff\t \xe9\n", {"\x80\xff\t \xe9"}},  // any other byte is line content
      // A byte-order mark is not part of the first line; anywhere else it is content.
      {"\xEF\xBB\xBF>s\nA\n", {">s", "A"}},
      {"\xEF\xBB\xBF\r\n", {""}},
      {"\xEF\xBB\xBF", {""}},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx\n", {"\xEF\xBB\xBFx"}},
      {"a\n\xEF\xBB\xBF"
       "b\n",
       {"a",
        "\xEF\xBB\xBF"
        "b"}},
      {"\xEF\xBB\n", {"\xEF\xBB"}},
  };
  const std::string dir = testDirectory();
  int index = 0;
  for (const LineCase& c : cases) {
    const std::string path = dir + "/case" + std::to_string(index++);
    testing::writeFile(path, c.content);
    const std::vector<std::string> lines = allLines(path);
    ASSERT_EQ(lines.size(), c.lines.size()) << "content \"" << shown(c.content) << "\"";
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k], c.lines[k]) << "line " << k << " of \"" << shown(c.content)
                                      << "\": got \"" << shown(lines[k]) << "\"";
    }
  }
}

TEST(LineReaderRules, RemembersAZeroByteAnywhere) {
  using namespace std::string_literals;
  const std::vector<std::pair<std::string, bool>> cases = {
      {">s\nACGT\n", false}, {"\0"s, true},       {">s\n\0\n"s, true},
      {">s\nAC\0"s, true},   {"ab\r\0\n"s, true}, {"\xEF\xBB\xBF\0\n"s, true},
      {">s\r\n\r\n", false},
  };
  const std::string dir = testDirectory();
  int index = 0;
  for (const auto& [content, zero] : cases) {
    const std::string path = dir + "/case" + std::to_string(index++);
    testing::writeFile(path, content);
    LineReader reader(path);
    std::string line;
    while (reader.next(line)) {
    }
    EXPECT_EQ(reader.sawZeroByte(), zero) << shown(content);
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

// Only a regular file opens; a FIFO without a writer must be refused at once, not waited for.
TEST(LineReaderRules, CannotOpenAnythingButARegularFile) {
  const std::string dir = testDirectory();
  const std::string fifo = dir + "/fifo.fa";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socketPath = dir + "/socket.fa";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  const std::string link = dir + "/link.fa";
  ASSERT_EQ(::symlink("fifo.fa", link.c_str()), 0);
  for (const std::string& path : {dir + "/missing.fa", dir, std::string(), fifo, socketPath, link,
                                  std::string("/dev/null")}) {
    LineReader reader(path);
    EXPECT_FALSE(reader.ok()) << "'" << path << "'";
    std::string line = "left over";
    EXPECT_FALSE(reader.next(line)) << "'" << path << "'";
    EXPECT_EQ(line, "");
  }
  ::close(listener);
}

struct CountCase {
  std::string content;
  int headers;
};

// 0 stands for "not FASTA": no header, another line before the first one, or a zero byte.
TEST(CountingPass, CountsTheHeadersOfAFastaFileAndGivesZeroForAnyOtherFile) {
  using namespace std::string_literals;
  const std::vector<CountCase> cases = {
      {"", 0},
      {"\n\n", 0},
      {">s1\nACGT\n", 1},
      {">s1\nACGT\n>s2\nAC\n>s3\n", 3},
      {">s1\nAC\n\n  \n>s2\n-A-\n", 2},  // blank lines after the first header are residues
      {" >s1\nACGT\n", 0},               // only the first byte is tested
      {"\t>s1\n", 0},
      {"AC>GT\n", 0},      // a '>' inside a line does not count
      {"ACGT\n>s1\n", 0},  // a residue line before the first header
      {"\r>s1\n", 0},
      {std::string(5000, 'A') + ">\n>s\n", 0},
      {">s1\nAC\n>s2", 2},  // an unterminated header still counts
      {">s1\r\nAC\r\n>s2\r", 2},
      {">", 1},
      {">>\n>\n", 2},
      {std::string(">").append(5000, 'A') + "\n" + std::string(5000, 'C') + "\n>t", 2},
      // A byte-order mark at the very start and blank lines may open the file.
      {"\xEF\xBB\xBF>s1\nAC\n", 1},
      {"\xEF\xBB\xBF\n \t\n\r\n\n>s1\n>s2", 2},
      {" \t \n>s1\n", 1},
      {"\xEF\xBB\xBF", 0},
      {"\n\xEF\xBB\xBF>s1\n", 0},            // a mark after the start is no mark
      {"\xEF\xBB\xBF\xEF\xBB\xBF>s1\n", 0},  // nor is a second one
      {"\xEF\xBB>s1\n", 0},
      {"\xEF\xBB\xBF\xEF\xBB\xBF\n>s1\n", 0},
      // A zero byte anywhere: the file is not FASTA.
      {"\0>s1\n>s2\n"s, 0},
      {">s1\0\n>s2\n"s, 0},
      {">s1\nAC\0GT\n"s, 0},
      {">s1\nACGT\r\0\n"s, 0},
      {">s1\nAC\n\0"s, 0},
      {"\xEF\xBB\xBF\0\n>s1\n"s, 0},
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

// A stream whose reads deliver `text` and then fail as a failing disk does.
std::FILE* failingStream(const std::string& text) {
  struct Source {
    std::string text;
    std::size_t at = 0;
  };
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
    Source& source = *static_cast<Source*>(cookie);
    if (source.at == source.text.size()) {
      errno = EIO;
      return -1;
    }
    const std::size_t n = std::min(size, source.text.size() - source.at);
    std::memcpy(buffer, source.text.data() + source.at, n);
    source.at += n;
    return static_cast<ssize_t>(n);
  };
  io.close = [](void* cookie) {
    delete static_cast<Source*>(cookie);
    return 0;
  };
  return fopencookie(new Source{text}, "r", io);
}

// A failed read is not the end of the file: the lines before it are read, then the reading
// stops with the failure noted, and the counting pass takes the file for unreadable.
TEST(LineReaderRules, TellsAFailedReadFromTheEndOfTheFile) {
  for (const std::string& text : {std::string(), std::string(">a\nAC\n"), std::string(">a\nAC")}) {
    LineReader reader(failingStream(text));
    std::vector<std::string> lines;
    std::string line;
    while (reader.next(line)) lines.push_back(line);
    // An unterminated last line ends at the failure, so it is not known to be whole.
    const std::vector<std::string> whole = text.ends_with('\n')
                                               ? std::vector<std::string>{">a", "AC"}
                                           : text.empty() ? std::vector<std::string>{}
                                                          : std::vector<std::string>{">a"};
    EXPECT_EQ(lines, whole) << shown(text);
    EXPECT_TRUE(reader.failed()) << shown(text);
    EXPECT_FALSE(reader.next(line));
    EXPECT_TRUE(reader.failed());
  }
  LineReader failing(failingStream(">a\nAC\n>b\n"));
  EXPECT_FALSE(countHeaders(failing).has_value());
  const std::string dir = testDirectory();
  testing::writeFile(dir + "/in.fa", ">a\nAC\n");
  LineReader whole(dir + "/in.fa");
  std::string line;
  while (whole.next(line)) {
  }
  EXPECT_FALSE(whole.failed());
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
  using namespace std::string_literals;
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
      {"residue line first", "ACGT\n>a\nAC\n>b\nGT\n", true, 0, -1,
       "SEQUENCES IN A FILE MUST BE IN FASTA FORMAT !!!\n\n"},
      {"zero byte", ">a\nAC\n>b\nG\0T\n"s, true, 0, -1,
       "SEQUENCES IN A FILE MUST BE IN FASTA FORMAT !!!\n\n"},
      {"byte-order mark and blank lines first", "\xEF\xBB\xBF\n\t\n>a\nAC\n>b\nGT\n", true, 0, 0,
       ""},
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
