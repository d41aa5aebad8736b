// The texts of the run driver on standard output: usage text and banner.

#include "run/usage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run/run_state.h"

namespace zorvi {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// The printed text split at its line feeds; every line must end with one.
std::vector<std::string> linesOf(const std::string& text) {
  // Reading with getline gives the same lines whether or not the last one is terminated, so a
  // missing final line feed would go unnoticed without this check. It is an EXPECT because gtest's
  // ASSERT macros cannot be used in a function that returns a value.
  EXPECT_TRUE(!text.empty() && text.back() == '\n') << "the text must end with a line feed";
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> usageLines() {
  CaptureStdout();
  msg();
  return linesOf(GetCapturedStdout());
}

TEST(UsageText, PrintsTheEighteenLinesExactly) {
  const std::vector<std::string> lines = usageLines();
  // Stops the test here on a wrong count, since the loop below uses the same index for both lists.
  ASSERT_EQ(lines.size(), 18u);
  const std::vector<std::string> fixed = {
      "",
      "",  // title line, checked below
      "",  // description line, checked below
      "",
      "Usage",
      "   mpiexec -ppn <n> -np <n> zorvi -in <inputFile> -g <n>",
      "",
      "   -ppn <n>         Maximum number of processes per node (NOT REQUIRED)",
      "   -np <n>          Number of processes (REQUIRED)",
      "   -in <inputFile>  File with sequences in FASTA format (REQUIRED)",
      "   -g <n>           Number of iterations (default=3, minimum=1, maximum=99, NOT REQUIRED)",
      "",
      "or",
      "   zorvi -in <inputFile> -g <n>",
      "",
      "   -in <inputFile>  File with sequences in FASTA format (REQUIRED)",
      "   -g <n>           Number of iterations (default=3, minimum=1, maximum=99, NOT REQUIRED)",
      "",
  };
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // Indexes 1 and 2 are the title and description, whose wording is not fixed here. Their empty
    // entries only keep the later indexes in step.
    if (k == 1 || k == 2) continue;
    EXPECT_EQ(lines[k], fixed[k]) << "line " << k + 1;
  }
}

TEST(UsageText, OpensWithTheTitleReleaseDateCreditAndADescription) {
  const std::vector<std::string> lines = usageLines();
  ASSERT_EQ(lines.size(), 18u);
  const std::string& title = lines[1];
  const std::string prefix = "Zorvi_v.1.0 (";
  ASSERT_EQ(title.compare(0, prefix.size(), prefix), 0) << title;
  // The prefix is 13 characters long, so the search starts at index 13. Empty parentheses would
  // put the closing one at 13 too, which the greater-than check below rejects.
  const std::size_t close = title.find(')', prefix.size());
  ASSERT_NE(close, std::string::npos) << title;
  EXPECT_GT(close, prefix.size()) << "the release date is missing: " << title;
  // Makes both reads below valid: close + 1 must be the one separating space and close + 2 the
  // first character of the credit.
  ASSERT_LT(close + 2, title.size()) << "the author credit is missing: " << title;
  EXPECT_EQ(title[close + 1], ' ') << title;
  EXPECT_NE(title[close + 2], ' ') << title;
  EXPECT_FALSE(lines[2].empty());
  EXPECT_NE(lines[2].find_first_not_of(' '), std::string::npos);
}

TEST(UsageText, StartsEveryOptionDescriptionAtTheTwentyFirstCharacter) {
  const std::vector<std::string> lines = usageLines();
  ASSERT_EQ(lines.size(), 18u);
  // Zero-based indexes of the option lines in both usage forms. In the -in line, three spaces and
  // the 15 characters of the option fill indexes 0 to 17, two spaces follow, and the description
  // starts at index 20.
  for (std::size_t k : {7u, 8u, 9u, 10u, 15u, 16u}) {
    const std::string& line = lines[k];
    // Guards the reads at indexes 19 and 20.
    ASSERT_GT(line.size(), 20u) << "line " << k + 1;
    EXPECT_EQ(line.compare(0, 4, "   -"), 0) << "line " << k + 1;
    EXPECT_EQ(line[19], ' ') << "line " << k + 1;
    EXPECT_NE(line[20], ' ') << "line " << k + 1;
  }
}

TEST(Banner, RepeatsTheTitleLinesAndNamesTheReportFile) {
  resetState();
  // Must be set before printBanner runs, as the last banner line shows this path unchanged.
  state().file_msa = "../data/seqs.zorvi";
  // Taken before the next capture starts, because usageLines opens and closes a capture of its
  // own.
  const std::vector<std::string> usage = usageLines();
  CaptureStdout();
  printBanner();
  const std::vector<std::string> banner = linesOf(GetCapturedStdout());
  ASSERT_EQ(usage.size(), 18u);
  ASSERT_EQ(banner.size(), 5u);
  EXPECT_EQ(banner[0], "");
  EXPECT_EQ(banner[1], usage[1]);
  EXPECT_EQ(banner[2], usage[2]);
  EXPECT_EQ(banner[3], "");
  EXPECT_EQ(banner[4], "output file --> ../data/seqs.zorvi");
  resetState();
}

}  // namespace
}  // namespace zorvi
