#include "support/fixtures.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "run/run_state.h"

namespace zorvi::testing {

void setAlignment(const std::vector<std::string>& rows, const std::string& consensus) {
  resetState();
  RunState& s = state();
  s.TOTAL = static_cast<int>(rows.size());
  s.aChromo = rows;
  s.aChromo.push_back(consensus);
  s.max_MSA = rows.empty() ? 0 : static_cast<std::int64_t>(rows[0].size());
}

std::vector<std::string> alignmentRows() {
  const RunState& s = state();
  return {s.aChromo.begin(), s.aChromo.begin() + s.TOTAL};
}

std::string scratchDirectory(const std::string& name) {
  static const std::string build =
      std::to_string(std::hash<std::string>{}(ZORVI_BUILD_DIR) % 1000000);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zorvi-test-" + build + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::string testScratchDirectory(const std::string& prefix) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = prefix + info->test_suite_name() + "-" + info->name();
  for (char& ch : name) {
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
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    result.out.append(buffer.data(), n);
  }
  const int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

}  // namespace zorvi::testing
