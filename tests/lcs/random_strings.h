#pragma once
// Random strings for the LCS tests: over an alphabet, in runs, or mutated from another string.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace zorvi::testing {

// Random strings over a given alphabet, from a fixed seed.
class Strings {
 public:
  explicit Strings(std::uint32_t seed) : random_(seed) {}
  std::size_t below(std::size_t bound) { return random_() % bound; }
  std::string over(const std::string& alphabet, std::size_t length) {
    std::string s;
    for (std::size_t k = 0; k < length; ++k) s += alphabet[below(alphabet.size())];
    return s;
  }
  // Runs of one byte, 1 to `longestRun` long: whole 64-row words of equal bytes make the
  // column additions carry from word to word.
  std::string runs(const std::string& alphabet, std::size_t length, std::size_t longestRun) {
    std::string s;
    while (s.size() < length) {
      const std::size_t run = std::min(1 + below(longestRun), length - s.size());
      s.append(run, alphabet[below(alphabet.size())]);
    }
    return s;
  }
  // A copy of `s` with about one edit (substitution, deletion, insertion) per `rate` bytes.
  std::string mutated(const std::string& s, const std::string& alphabet, std::size_t rate) {
    std::string out;
    for (char ch : s) {
      const std::size_t roll = below(rate * 3);
      if (roll == 0) {
        out += alphabet[below(alphabet.size())];
      } else if (roll == 1) {
        continue;
      } else if (roll == 2) {
        out += alphabet[below(alphabet.size())];
        out += ch;
      } else {
        out += ch;
      }
    }
    return out;
  }

 private:
  std::mt19937 random_;
};

}  // namespace zorvi::testing
