#pragma once
// Helpers to set up the run state in tests.

#include <string>
#include <vector>

namespace zorvi::testing {

// Three short DNA sequences and the report of a one-rank run on them, byte for byte.
inline const std::string kThree = ">s1\nTATTTAAA\n>s2\nTATTATAA\n>s3\nGATTAAAA\n";
inline const std::string kThreeReport =
    "Zorvi_v.1.0 by Zorvi developers, Nseq=3, AvgLen=8\n"
    ">s1 TATTTAAA\n"
    ">s2 TATTATAA\n"
    ">s3 GATTAAAA\n"
    "    :***::**\n"
    "LCS=5  ID=5/62.5%  SY=8/100%  SP=12  PWS=16  NG=0\n";

// A fresh run state holding these alignment rows (TOTAL = rows.size(), max_MSA = width of row
// 0) and this consensus row.
void setAlignment(const std::vector<std::string>& rows, const std::string& consensus = "");

// The alignment rows 0 to TOTAL-1 of the run state.
std::vector<std::string> alignmentRows();

// A scratch directory for one test, created empty; removed with everything in it when the test
// process exits (kept when ZORVI_KEEP_TEST_FILES is set).
std::string scratchDirectory(const std::string& name);

// A scratch directory named `prefix` plus the running test's suite and name, so that tests
// running in parallel never share one.
std::string testScratchDirectory(const std::string& prefix);

// Writes `content` to `path`, byte for byte.
void writeFile(const std::string& path, const std::string& content);

// The names in the folder `dir`, sorted, so that a stray file (a temporary one) shows.
std::vector<std::string> namesIn(const std::string& dir);

// The whole content of `path` (empty when it cannot be read).
std::string readFile(const std::string& path);

// What a shell command printed on standard output, and its exit status (-1 when it did not
// exit, or could not be started).
struct ShellResult {
  std::string out;
  int status = -1;
};
ShellResult runShell(const std::string& command);

}  // namespace zorvi::testing
