// The checks of the report name made before the work: never the input, and creatable.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "run/report_target.h"
#include "run/run_state.h"
#include "run/usage.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

namespace fs = std::filesystem;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

struct TargetCase {
  const char* name;
  // Runs on a fresh scratch directory that already holds an empty folder named sub. It has to
  // write in.fa, because the input is read back after the checks.
  std::function<void(const std::string& dir)> setUp;  // the input is dir/in.fa
  std::string report;                                 // relative to dir
  // The expected return value on both ranks tried; the rank changes only what is printed.
  bool replacesInput;
};

// Pairs one input with different report names and expects a refusal exactly when the name leads to
// the input's own file, whether by spelling, path or link.
TEST(ReportTarget, ComparesFilesNotNames) {
  const auto input = [](const std::string& d) { testing::writeFile(d + "/in.fa", ">a\nA\n"); };
  const std::vector<TargetCase> cases = {
      {"another file",
       [&](const std::string& d) {
         input(d);
         testing::writeFile(d + "/in.zorvi", "old\n");
       },
       "in.zorvi", false},
      {"no report yet", input, "in.zorvi", false},
      {"the same name", input, "in.fa", true},
      {"the same file by another path", input, "./sub/../in.fa", true},
      {"a symbolic link to the input",
       [&](const std::string& d) {
         input(d);
         // The link target is relative, so it resolves from the link's own directory and not from
         // the directory the test runs in.
         fs::create_symlink("in.fa", d + "/in.zorvi");
       },
       "in.zorvi", true},
      {"a hard link to the input",
       [&](const std::string& d) {
         input(d);
         fs::create_hard_link(d + "/in.fa", d + "/in.zorvi");
       },
       "in.zorvi", true},
      {"a dangling link",
       [&](const std::string& d) {
         input(d);
         // Nothing named gone is created, so the link leads to no file that could be the input.
         fs::create_symlink("gone", d + "/in.zorvi");
       },
       "in.zorvi", false},
  };
  // The usage text is captured once, before the loop, because gtest allows only one stdout capture
  // at a time.
  CaptureStdout();
  msg();
  const std::string usage = GetCapturedStdout();
  for (const TargetCase& c : cases) {
    const std::string dir = testing::scratchDirectory(std::string("target-") + c.name);
    // The path ./sub/../in.fa resolves only if sub exists.
    fs::create_directory(dir + "/sub");
    c.setUp(dir);
    // Rank 2 must reach the same answer as rank 0 but stay silent.
    for (int rank : {0, 2}) {
      resetState();
      state().my_id = rank;
      state().file_seq = dir + "/in.fa";
      state().file_msa = dir + "/" + c.report;
      CaptureStdout();
      EXPECT_EQ(reportWouldReplaceInput(), c.replacesInput) << c.name << ", rank " << rank;
      const std::string printed = GetCapturedStdout();
      const std::string want =
          c.replacesInput && rank == 0
              ? usage + "OUTPUT FILE WOULD REPLACE THE INPUT FILE: " + state().file_msa + "\n"
              : "";
      EXPECT_EQ(printed, want) << c.name << ", rank " << rank;
    }
    // The check must leave the input's bytes alone, even where the report name is a link to it.
    EXPECT_EQ(testing::readFile(dir + "/in.fa"), ">a\nA\n") << c.name;
  }
  resetState();
}

TEST(ReportTarget, OnlyRankZeroLooksWhetherTheReportCanBeCreated) {
  const std::string dir = testing::scratchDirectory("target-creatable");
  // A directory that already holds the report's name stands in the way of creating a file there.
  fs::create_directory(dir + "/folder.zorvi");
  struct Case {
    std::string report;
    int rank;
    bool cannot;
  };
  const std::vector<Case> cases = {
      {dir + "/new.zorvi", 0, false},
      {dir + "/folder.zorvi", 0, true},
      {dir + "/missing/x.zorvi", 0, true},
      {dir + "/folder.zorvi", 1, false},  // other ranks do not look
  };
  // The same folder.zorvi is tried on ranks 0 and 1, so the differing results come from the rank
  // alone.
  for (const Case& c : cases) {
    resetState();
    state().my_id = c.rank;
    state().file_msa = c.report;
    CaptureStdout();
    EXPECT_EQ(reportCannotBeCreated(), c.cannot) << c.report << ", rank " << c.rank;
    // The name follows the exclamation marks with no space, and no usage text comes before the
    // message.
    EXPECT_EQ(GetCapturedStdout(),
              c.cannot ? "ERROR CREATING OUTPUT FILE !!!" + c.report + "\n" : "")
        << c.report;
  }
  // new.zorvi was found creatable, yet it must not be left behind: only the folder made above may
  // remain.
  EXPECT_EQ(testing::namesIn(dir), (std::vector<std::string>{"folder.zorvi"}));
  resetState();
}

}  // namespace
}  // namespace zorvi
