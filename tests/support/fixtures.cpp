/*
 * Test helpers that load an alignment into the shared run state, make scratch folders, and read or
 * write files and shell output whole. A test calls setAlignment first, runs the code it checks,
 * then reads the result back through alignmentRows. Scratch folders go from testScratchDirectory,
 * which builds a name, to scratchDirectory, which empties and registers the folder, and the
 * registry deletes them at process exit.
 */
#include "support/fixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "run/run_state.h"

namespace zorvi::testing {

void setAlignment(const std::vector<std::string>& rows, const std::string& consensus) {
  resetState();
  RunState& s = state();
  s.TOTAL = static_cast<int>(rows.size());
  s.aChromo = rows;
  // The consensus sits at index TOTAL, just past the sequences: with 3 rows it is aChromo[3], and
  // alignmentRows stops before it.
  s.aChromo.push_back(consensus);
  s.max_MSA = rows.empty() ? 0 : static_cast<std::int64_t>(rows[0].size());
}

std::vector<std::string> alignmentRows() {
  const RunState& s = state();
  return {s.aChromo.begin(), s.aChromo.begin() + s.TOTAL};
}

namespace {

// The scratch directories this test process made, removed when it exits so that repeated runs
// of the suite do not fill the temporary folder. Only the process that made them removes them:
// a forked child (a death test, a child run) leaves them to its parent. ZORVI_KEEP_TEST_FILES
// keeps them for a look after a run.
class ScratchRegistry {
 public:
  ScratchRegistry() : owner_(::getpid()) {}
  ScratchRegistry(const ScratchRegistry&) = delete;
  ScratchRegistry& operator=(const ScratchRegistry&) = delete;
  ~ScratchRegistry() {
    if (::getpid() != owner_ || std::getenv("ZORVI_KEEP_TEST_FILES") != nullptr) return;
    for (const std::filesystem::path& dir : dirs_) {
      // Error codes replace exceptions here, since one leaving a destructor would end the process.
      std::error_code ignored;
      // Tests take write permission away from some folders; give it back so they can go.
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
      for (auto it = std::filesystem::recursive_directory_iterator(dir, ignored);
           it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Deleting an entry needs write permission on its folder, so files are skipped. Each
        // folder is opened up before the increment descends into it.
        if (it->is_directory(ignored))
          std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                       std::filesystem::perm_options::add, ignored);
      }
      std::filesystem::remove_all(dir, ignored);
    }
  }

  void add(const std::filesystem::path& dir) {
    const std::lock_guard<std::mutex> lock(mutex_);
    dirs_.push_back(dir);
  }

 private:
  const pid_t owner_;
  std::mutex mutex_;
  std::vector<std::filesystem::path> dirs_;
};

ScratchRegistry& scratchRegistry() {
  // Built on first use, so owner_ is the process that first registers a folder.
  static ScratchRegistry registry;
  return registry;
}

}  // namespace

std::string scratchDirectory(const std::string& name) {
  // Hashing the build path into at most six digits helps keep separate build trees apart in the
  // shared temporary folder.
  static const std::string build =
      std::to_string(std::hash<std::string>{}(ZORVI_BUILD_DIR) % 1000000);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zorvi-test-" + build + "-" + name);
  // The path is the same on every run of a build, so leftovers from a kept or killed run must go
  // first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  scratchRegistry().add(dir);
  return dir.string();
}

std::string testScratchDirectory(const std::string& prefix) {
  // Null outside a running test, so call this only from within one.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = prefix + info->test_suite_name() + "-" + info->name();
  for (char& ch : name) {
    // Parameterized tests have slashes in their names, which would nest folders: suite "All/Join"
    // and test "Works/2" give "All-Join-Works-2" after the prefix.
    if (ch == '/') ch = '-';
  }
  return scratchDirectory(name);
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ShellResult runShell(const std::string& command) {
  ShellResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  // Reads to end of file before pclose, so the command can't block on a full pipe.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    result.out.append(buffer.data(), n);
  }
  const int raw = pclose(pipe);
  // pclose returns a wait status, not an exit code: "exit 3" yields 3, while a shell killed by a
  // signal yields -1.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

}  // namespace zorvi::testing
