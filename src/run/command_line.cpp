/*
 * Turns the argument vector into a run's settings by position: input switch and file, generation
 * switch and value, accurate mode. A mismatched switch yields nothing, while a bad generation
 * value becomes 3. The report name is derived separately from the input path.
 */
#include "run/command_line.h"

#include <climits>

namespace zorvi {

bool switchMatches(std::string_view argument, std::string_view switchText) {
  // Stops at the shorter text, so "-i" also passes for "-in".
  for (std::size_t k = 0; k < switchText.size() && k < argument.size(); ++k) {
    if (argument[k] != switchText[k]) return false;
  }
  return true;
}

int generationLimit(std::string_view value) {
  constexpr int kOutOfRange = 3;
  std::size_t k = 0;
  auto isSpace = [](char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); };
  while (k < value.size() && isSpace(value[k])) ++k;
  bool negative = false;
  if (k < value.size() && (value[k] == '+' || value[k] == '-')) negative = value[k++] == '-';
  long long magnitude = 0;
  for (; k < value.size() && value[k] >= '0' && value[k] <= '9'; ++k) {
    magnitude = magnitude * 10 + (value[k] - '0');
    // Checked at each digit, so the product cannot overflow however many digits follow.
    if (magnitude > static_cast<long long>(INT_MAX) + 1) return kOutOfRange;
  }
  const long long result = negative ? -magnitude : magnitude;
  if (result < 1 || result > 99) return kOutOfRange;
  return static_cast<int>(result);
}

std::string reportName(const std::string& inputName) {
  const std::size_t slash = inputName.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  // Searching from base keeps dots in folders: "a.b/c.d.fa" gives "a.b/c.zorvi".
  const std::size_t dot = inputName.find('.', base);
  return inputName.substr(0, dot == std::string::npos ? inputName.size() : dot) + ".zorvi";
}

std::optional<CommandLine> parseCommandLine(int argc, const char* const* argv) {
  if (argc <= 2) return std::nullopt;
  if (!switchMatches(argv[1], "-in")) return std::nullopt;
  CommandLine line;
  line.inputFile = argv[2];
  // With only three arguments, argv[3] is not examined and generations stays 5.
  if (argc > 4) {
    if (!switchMatches(argv[3], "-g")) return std::nullopt;
    line.generations = generationLimit(argv[4]);
  }
  line.accurate = argc > 5 && std::string_view(argv[5]) == "-accurate";
  return line;
}

}  // namespace zorvi
