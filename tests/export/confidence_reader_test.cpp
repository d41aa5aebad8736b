// The confidence file beside a report: used only when it belongs to that report and matches its
// columns; otherwise left out with the reason.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/confidence_reader.h"
#include "report/confidence_file.h"
#include "report/confidence_format.h"
#include "support/fixtures.h"

namespace zorvi::exporting {
namespace {

using zorvi::testing::writeFile;

// Checks how a share of the candidates becomes one digit, and when a companion file may supply
// such digits to a report. The second test writes a report, takes its digest fields, and then puts
// one companion after another beside it. Each is read with readConfidence, which answers with
// digits, with a problem, or with neither when no companion exists. The report has to be on disk
// before its digest fields are taken, because the texts under test are built from them.
TEST(ConfidenceDigit, TenthsOfTheCandidatesWithNineForTheTop) {
  struct Case {
    long long share, candidates;
    char digit;
  };
  // The digit is ten times the share over the candidates, rounded down: 3 of 4 gives 30 / 4 = 7. 4
  // of 4 would give 10 and is held at 9. With 0 candidates the digit is 0.
  const Case cases[] = {{1, 1, '9'}, {4, 4, '9'},  {3, 4, '7'},   {1, 4, '2'}, {2, 4, '5'},
                        {1, 8, '1'}, {1, 20, '0'}, {19, 20, '9'}, {0, 4, '0'}, {1, 0, '0'}};
  for (const Case& c : cases) EXPECT_EQ(confidenceDigit(c.share, c.candidates), c.digit);
}

TEST(ConfidenceReader, UsesOnlyAFileThatBelongsToTheReport) {
  const std::string dir = zorvi::testing::testScratchDirectory("confidence-");
  const std::string report = dir + "/a.zorvi";
  const std::string companion = confidence::companionName(report);
  writeFile(report, "a report of four columns\n");
  const std::string fields = reportDigestFields(report);
  ASSERT_FALSE(fields.empty());
  struct Case {
    const char* name;
    std::string content;  // empty: no file
    std::string digits;
    const char* problem;  // the reason given, after the file's name
  };
  // With 4 candidates the values 4, 3, 1, 2 read as 9, 7, 2, 5. A value of 0 is refused here
  // although confidenceDigit takes a share of 0.
  const Case cases[] = {
      {"Missing", "", "", ""},
      {"Belongs", confidenceText(fields, 4, {4, 3, 1, 2}), "9725", ""},
      {"OneCandidateWrapsLines", confidenceText(fields, 1, {1, 1, 1, 1}), "9999", ""},
      {"AnotherReport", confidenceText("25 0123456789abcdef", 4, {4, 3, 1, 2}), "",
       "belongs to another report"},
      {"FewerColumns", confidenceText(fields, 4, {4, 3, 1}), "",
       "does not match the report's columns"},
      {"ValueAboveCandidates", confidenceText(fields, 2, {1, 3, 1, 2}), "",
       "holds a value out of range"},
      {"ZeroValue", confidenceText(fields, 2, {1, 0, 1, 2}), "", "holds a value out of range"},
      {"CutShort", confidenceText(fields, 4, {4, 3, 1, 2}).substr(0, 60), "",
       "does not match the report's columns"},
      {"NotConfidence", "something else\n", "", "not a confidence file"},
      {"LongFirstLine", std::string(100000, 'x') + "\n", "", "not a confidence file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(companion);
    if (!c.content.empty()) writeFile(companion, c.content);
    const ConfidenceResult result = readConfidence(report, 4);
    EXPECT_EQ(result.digits, c.digits);
    // An absent file gives neither digits nor a problem.
    EXPECT_EQ(
        result.problem,
        *c.problem ? companion + ": " + c.problem + "; the column confidence is left out" : "");
  }
  // A folder or a FIFO at the name cannot be read, and the FIFO is not waited on.
  std::filesystem::remove(companion);
  std::filesystem::create_directory(companion);
  EXPECT_EQ(readConfidence(report, 4).problem,
            companion + ": cannot be read; the column confidence is left out");
  std::filesystem::remove(companion);
  // No writer ever opens this FIFO, so a plain blocking open would hang the test.
  ASSERT_EQ(::mkfifo(companion.c_str(), 0600), 0);
  EXPECT_EQ(readConfidence(report, 4).problem,
            companion + ": cannot be read; the column confidence is left out");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zorvi::exporting
