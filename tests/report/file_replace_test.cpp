// Replacing a file in one step: what is under the name afterwards, and that nothing else is.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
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
  std::string name;
  std::function<void(const std::string& dir)> before;  // sets the scene in the folder
  std::string target;                                  // relative to the folder
  ReplaceResult result;
  std::string contentAfter;  // what the target holds afterwards ("" when it is not a file)
  std::vector<std::string> namesAfter;
};

TEST(ReplaceFile, LeavesTheWholeNewFileOrTheOldOneAndNoTemporaryFile) {
  const std::string text = "new report\n";
  const std::vector<ReplaceCase> cases = {
      {"new file",
       [](const std::string&) {},
       "r.zorvi",
       ReplaceResult::kReplaced,
       text,
       {"r.zorvi"}},
      {"old file replaced",
       [](const std::string& d) { writeFile(d + "/r.zorvi", "old\n"); },
       "r.zorvi",
       ReplaceResult::kReplaced,
       text,
       {"r.zorvi"}},
      // The link itself is replaced; the file it pointed to keeps its content.
      {"symbolic link replaced, not followed",
       [](const std::string& d) {
         writeFile(d + "/victim", "keep\n");
         fs::create_symlink("victim", d + "/r.zorvi");
       },
       "r.zorvi",
       ReplaceResult::kReplaced,
       text,
       {"r.zorvi", "victim"}},
      {"folder at the name",
       [](const std::string& d) { fs::create_directory(d + "/r.zorvi"); },
       "r.zorvi",
       ReplaceResult::kNotCreated,
       "",
       {"r.zorvi"}},
      {"folder missing",
       [](const std::string&) {},
       "missing/r.zorvi",
       ReplaceResult::kNotCreated,
       "",
       {}},
      // A link to a folder is a link: it is replaced, and the folder stays as it was.
      {"symbolic link to a folder replaced",
       [](const std::string& d) {
         fs::create_directory(d + "/dest");
         fs::create_directory_symlink("dest", d + "/r.zorvi");
       },
       "r.zorvi",
       ReplaceResult::kReplaced,
       text,
       {"dest", "r.zorvi"}},
      // The temporary name fits wherever the final name does; a name longer than a file name
      // may be is refused before anything is made.
      {"longest file name",
       [](const std::string&) {},
       std::string(249, 'n') + ".zorvi",
       ReplaceResult::kReplaced,
       text,
       {std::string(249, 'n') + ".zorvi"}},
      {"file name too long",
       [](const std::string& d) {
         writeFile(d + "/" + std::string(249, 'n') + ".zorvi", "keep\n");
       },
       std::string(250, 'n') + ".zorvi",
       ReplaceResult::kNotCreated,
       "",
       {std::string(249, 'n') + ".zorvi"}},
  };
  for (const ReplaceCase& c : cases) {
    std::string folder = "replace-" + c.name;
    for (char& ch : folder) ch = ch == ' ' ? '-' : ch;
    const std::string dir = testing::scratchDirectory(folder);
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

// Content made in pieces lands whole; a producer that stops or throws part way leaves the old
// file as it was and no temporary file beside it.
TEST(ReplaceFileInPieces, WritesEveryPieceOrLeavesTheOldFile) {
  const std::string dir = testing::scratchDirectory("replace-pieces");
  const std::string target = dir + "/r.zorvi";
  writeFile(target, "old\n");
  const auto three = [](const PieceWriter& write) {
    return write("one ") && write("") && write("two ") && write(std::string(70000, 'x'));
  };
  ASSERT_EQ(replaceFileInPieces(target, three), ReplaceResult::kReplaced);
  EXPECT_EQ(readFile(target), "one two " + std::string(70000, 'x'));

  writeFile(target, "old\n");
  const auto stops = [](const PieceWriter& write) { return write("part") && false; };
  EXPECT_EQ(replaceFileInPieces(target, stops), ReplaceResult::kNotWritten);
  EXPECT_EQ(readFile(target), "old\n");
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"r.zorvi"});

  const auto throws = [](const PieceWriter& write) -> bool {
    write("part");
    throw std::bad_alloc();
  };
  EXPECT_THROW(replaceFileInPieces(target, throws), std::bad_alloc);
  EXPECT_EQ(readFile(target), "old\n");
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
  EXPECT_TRUE(canCreateFile(dir + "/" + std::string(249, 'n') + ".zorvi"));
  EXPECT_FALSE(canCreateFile(dir + "/" + std::string(250, 'n') + ".zorvi"));
  fs::create_directory(dir + "/dest");
  fs::create_directory_symlink("dest", dir + "/link.zorvi");
  EXPECT_TRUE(canCreateFile(dir + "/link.zorvi"));
  EXPECT_EQ(readFile(dir + "/old.zorvi"), "old\n");
  EXPECT_EQ(namesIn(dir),
            (std::vector<std::string>{"dest", "folder.zorvi", "link.zorvi", "old.zorvi"}));
  EXPECT_TRUE(fs::is_symlink(dir + "/link.zorvi"));
}

// The handlers that remove a temporary file on a signal are there only while one exists: the
// dispositions before and after a replacement are the same, an ignored signal included.
TEST(ReplaceFile, LeavesTheSignalDispositionsAsItFoundThem) {
  const std::string dir = testing::scratchDirectory("replace-signals");
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction savedHup {};
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &savedHup), 0);
  const auto handlers = [] {
    std::vector<void (*)(int)> now;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current {};
      ::sigaction(signal, nullptr, &current);
      now.push_back(current.sa_handler);
    }
    return now;
  };
  const std::vector<void (*)(int)> before = handlers();
  EXPECT_EQ(replaceFile(dir + "/r.zorvi", "x\n"), ReplaceResult::kReplaced);
  EXPECT_TRUE(canCreateFile(dir + "/s.zorvi"));
  const std::vector<void (*)(int)> after = handlers();
  ::sigaction(SIGHUP, &savedHup, nullptr);
  EXPECT_EQ(after, before);
  EXPECT_EQ(before[2], SIG_IGN);
}

}  // namespace
}  // namespace zorvi
