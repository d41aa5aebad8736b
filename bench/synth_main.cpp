// zorvi_synth: writes a seeded synthetic family as FASTA to standard output.
//
//   zorvi_synth --family protein|dna --count N --length L --seed S
//               [--star] [--divergence D] [--indel-rate R] [--mean-indel M]
//   zorvi_synth --preset NAME      one of the benchmark families (--presets lists them)

#include <cstdlib>
#include <iostream>
#include <string>

#include "family.h"

namespace {

// Writes to standard error, so standard output holds nothing but FASTA, and returns 2 so that main
// can end with its result.
int usage(const std::string& why) {
  std::cerr << "zorvi_synth: " << why << "\n"
            << "usage: zorvi_synth --family protein|dna --count N --length L --seed S\n"
            << "                   [--star] [--divergence D] [--indel-rate R] [--mean-indel M]\n"
            << "       zorvi_synth --preset NAME | --presets\n";
  return 2;
}

// Accepts the text only if strtod consumes all of it: "1e3" gives 1000, while "12x" stops at the x
// and an empty string converts nothing, so both fail.
bool parseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  using zorvi::bench::Alphabet;
  zorvi::bench::FamilyOptions options;
  bool divergenceGiven = false;
  for (int k = 1; k < argc; ++k) {
    const std::string flag = argv[k];
    if (flag == "--presets") {
      for (const zorvi::bench::Preset& p : zorvi::bench::presets()) std::cout << p.name << "\n";
      return 0;
    }
    if (flag == "--preset") {
      if (k + 1 >= argc) return usage("missing value after --preset");
      const zorvi::bench::Preset* preset = zorvi::bench::findPreset(argv[++k]);
      if (preset == nullptr) return usage(std::string("unknown preset ") + argv[k]);
      // Replaces the whole option set, so flags before --preset are lost and flags after it adjust
      // the preset.
      options = preset->options;
      // Keeps the preset's own divergence from being overwritten by the alphabet's default after
      // the loop.
      divergenceGiven = true;
      continue;
    }
    if (flag == "--star") {
      options.topology = zorvi::bench::Topology::kStar;
      continue;
    }
    // Every flag from here on takes a value, so an unknown flag in last place is reported as a
    // missing value.
    if (k + 1 >= argc) return usage("missing value after " + flag);
    const char* text = argv[++k];
    double value = 0;
    // Handled before the numeric check because its value is a word.
    if (flag == "--family") {
      const std::string family = text;
      if (family == "protein") {
        options.alphabet = Alphabet::kProtein;
      } else if (family == "dna") {
        options.alphabet = Alphabet::kDna;
      } else {
        return usage("unknown family " + family);
      }
      continue;
    }
    if (!parseNumber(text, value) || value < 0) return usage("bad value for " + flag);
    if (flag == "--count") {
      options.count = static_cast<int>(value);
    } else if (flag == "--length") {
      options.length = static_cast<int>(value);
    } else if (flag == "--seed") {
      options.seed = static_cast<std::uint64_t>(value);
    } else if (flag == "--divergence") {
      options.divergence = value;
      divergenceGiven = true;
    } else if (flag == "--indel-rate") {
      options.indelRate = value;
    } else if (flag == "--mean-indel") {
      options.meanIndel = value;
    } else {
      return usage("unknown option " + flag);
    }
  }
  // Tested after the casts to int, which drop fractions: a count of 0.5 passes the sign check but
  // arrives here as 0.
  if (options.count < 1 || options.length < 1) return usage("count and length must be positive");
  // Waits until all flags are read, since --family may follow any other flag and the default
  // depends on the alphabet.
  if (!divergenceGiven) options.divergence = zorvi::bench::defaultDivergence(options.alphabet);
  std::ios::sync_with_stdio(false);
  zorvi::bench::writeFasta(std::cout, zorvi::bench::makeFamily(options));
  std::cout.flush();
  // The flush above brings out late write errors, so a failed write ends with status 1, apart from
  // the 2 of a usage error.
  return std::cout ? 0 : 1;
}
