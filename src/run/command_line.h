#pragma once
// The command line: switch rules, the generation value and the report name.

#include <optional>
#include <string>
#include <string_view>

namespace zorvi {

// A switch argument is accepted when each character it has among the first switch.size()
// matches the switch in turn; characters beyond are not looked at ("-input" passes for "-in").
bool switchMatches(std::string_view argument, std::string_view switchText);

// The generation limit from the value given with -g: converted as atoi converts (leading white
// space, a sign, digits up to the first other character, 0 without digits); a result outside
// 1 to 99, or beyond the range of int, gives 3.
int generationLimit(std::string_view value);

// The report name: the last path component cut at its first '.', the directory part kept,
// ".zorvi" appended.
std::string reportName(const std::string& inputName);

struct CommandLine {
  std::string inputFile;
  int generations = 5;
  // Opt-in accurate mode: "-accurate" as the fifth argument, after "-g N". The usage text does
  // not change; without the switch every run is the default one.
  bool accurate = false;
};

// The command line as the argument vector holds it, or nothing when the usage text is due.
std::optional<CommandLine> parseCommandLine(int argc, const char* const* argv);

}  // namespace zorvi
