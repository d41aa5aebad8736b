// Any argument vector (the input split at zero bytes): parsing must never crash, and what it
// yields must keep the rules of the command line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "run/command_line.h"

namespace {

void require(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"zorvi"};
  std::string current;
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[k]));
    }
  }
  if (!current.empty()) arguments.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  const int argc = static_cast<int>(arguments.size());
  const std::optional<zorvi::CommandLine> line = zorvi::parseCommandLine(argc, argv.data());
  if (line) {
    require(argc >= 3 && line->inputFile == arguments[2]);
    require(line->generations >= 1 && line->generations <= 99);
    require(argc > 4 || line->generations == 5);
    const std::string report = zorvi::reportName(line->inputFile);
    require(report.size() >= 6 && report.compare(report.size() - 6, 6, ".zorvi") == 0);
    // The directory part is kept whole: the report goes beside the input.
    const std::size_t slash = line->inputFile.rfind('/');
    if (slash != std::string::npos)
      require(report.compare(0, slash + 1, line->inputFile, 0, slash + 1) == 0);
  }
  for (const std::string& a : arguments) {
    const int limit = zorvi::generationLimit(a);
    require(limit >= 1 && limit <= 99);
  }
  return 0;
}
