// Replacing a file in one step: what is under the name afterwards, and that nothing else is.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "report/file_replace.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::readFile;
using testing::writeFile;

struct ReplaceCase {
  const char* name;
  std::function<void(const std::string& dir)> before;  // sets the scene in the folder
  std::string target;                                  // relative to the folder
  ReplaceResult result;
  std::string contentAfter;  // what the target holds afterwards ("" when it is not a file)
  std::vector<std::string> namesAfter;
};

TEST(ReplaceFile, LeavesTheWholeNewFileOrTheOldOneAndNoTemporaryFile) {
  const std::string text = "new report\n";
  const std::vector<ReplaceCase> cases = {
      {"new file", [](const std::string&) {}, "r.zorvi", ReplaceResult::kReplaced, text,
       {"r.zorvi"}},
      {"old file replaced", [](const std::string& d) { writeFile(d + "/r.zorvi", "old\n"); },
       "r.zorvi", ReplaceResult::kReplaced, text, {"r.zorvi"}},
      // The link itself is replaced; the file it pointed to keeps its content.
      {"symbolic link replaced, not followed",
       [](const std::string& d) {
         writeFile(d + "/victim", "keep\n");
         fs::create_symlink("victim", d + "/r.zorvi");
       },
       "r.zorvi", ReplaceResult::kReplaced, text, {"r.zorvi", "victim"}},
      {"folder at the name",
       [](const std::string& d) { fs::create_directory(d + "/r.zorvi"); }, "r.zorvi",
       ReplaceResult::kNotCreated, "", {"r.zorvi"}},
      {"folder missing", [](const std::string&) {}, "missing/r.zorvi",
       ReplaceResult::kNotCreated, "", {}},
  };
  for (const ReplaceCase& c : cases) {
    const std::string dir = testing::scratchDirectory(std::string("replace-") + c.name);
    c.before(dir);
    const std::string target = dir + "/" + c.target;
    EXPECT_EQ(replaceFile(target, text), c.result) << c.name;
    if (!c.contentAfter.empty()) {
      EXPECT_EQ(readFile(target), c.contentAfter) << c.name;
    }
    EXPECT_EQ(namesIn(dir), c.namesAfter) << c.name;
    if (fs::exists(dir + "/victim")) {
      EXPECT_EQ(readFile(dir + "/victim"), "keep\n") << c.name;
    }
  }
}

TEST(ReplaceFile, GivesTheNewFileThePermissionsOfAnOrdinaryNewFile) {
  const std::string dir = testing::scratchDirectory("replace-permissions");
  const mode_t saved = ::umask(027);
  const ReplaceResult result = replaceFile(dir + "/r.zorvi", "x\n");
  ::umask(saved);
  ASSERT_EQ(result, ReplaceResult::kReplaced);
  struct stat info {};
  ASSERT_EQ(::stat((dir + "/r.zorvi").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(ReplaceFile, FailsUnderAFileSizeLimitAndKeepsTheOldFile) {
  const std::string dir = testing::scratchDirectory("replace-size-limit");
  writeFile(dir + "/r.zorvi", "old\n");
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const ReplaceResult result = replaceFile(dir + "/r.zorvi", std::string(5000, 'A'));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(result, ReplaceResult::kNotWritten);
  EXPECT_EQ(readFile(dir + "/r.zorvi"), "old\n");
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"r.zorvi"});
}

TEST(CanCreateFile, AnswersWithoutLeavingAnythingOrTouchingTheOldFile) {
  const std::string dir = testing::scratchDirectory("replace-probe");
  EXPECT_TRUE(canCreateFile(dir + "/new.zorvi"));
  writeFile(dir + "/old.zorvi", "old\n");
  EXPECT_TRUE(canCreateFile(dir + "/old.zorvi"));
  fs::create_directory(dir + "/folder.zorvi");
  EXPECT_FALSE(canCreateFile(dir + "/folder.zorvi"));
  EXPECT_FALSE(canCreateFile(dir + "/missing/x.zorvi"));
  EXPECT_FALSE(canCreateFile(""));
  EXPECT_EQ(readFile(dir + "/old.zorvi"), "old\n");
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"folder.zorvi", "old.zorvi"}));
}

}  // namespace
}  // namespace zorvi
