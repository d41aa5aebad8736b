#include "family.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace zorvi::bench {

namespace {

// Background amino-acid frequencies of globular proteins, in the order of kProteinLetters.
constexpr char kProteinLetters[] = "ARNDCQEGHILKMFPSTWYV";
constexpr std::array<double, 20> kProteinFrequency = {
    0.0780, 0.0512, 0.0448, 0.0536, 0.0192, 0.0426, 0.0629, 0.0738, 0.0219, 0.0514,
    0.0902, 0.0574, 0.0224, 0.0385, 0.0520, 0.0711, 0.0584, 0.0132, 0.0321, 0.0644};
constexpr char kDnaLetters[] = "ACGT";

// Cumulative frequencies, scaled so that the last entry is exactly 1.
std::array<double, 20> proteinCumulative() {
  std::array<double, 20> c{};
  double sum = 0;
  for (double f : kProteinFrequency) sum += f;
  double run = 0;
  for (std::size_t k = 0; k < c.size(); ++k) {
    run += kProteinFrequency[k];
    c[k] = run / sum;
  }
  c.back() = 1.0;
  return c;
}

std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Indel lengths are geometric with the given mean, at most 12 letters: short events only.
int indelLength(double mean, Random& random) {
  const double extend = mean > 1 ? 1.0 - 1.0 / mean : 0.0;
  int length = 1;
  while (length < 12 && random.uniform() < extend) ++length;
  return length;
}

struct TreeBuilder {
  const FamilyOptions& options;
  Random& random;
  std::vector<std::string> leaves;

  // Every leaf below `node` ends `remaining` substitutions per site away from it, so all
  // members are equally far from the ancestor; an inner branch takes 5% to 30% of what is left,
  // which keeps sibling leaves deep in a large family close but not identical.
  void grow(const std::string& node, int count, double remaining) {
    if (count == 1) {
      leaves.push_back(evolve(node, remaining, options, random));
      return;
    }
    const int left = 1 + random.below(count - 1);
    for (int part : {left, count - left}) {
      if (part == 1) {
        leaves.push_back(evolve(node, remaining, options, random));
      } else {
        const double branch = remaining * (0.05 + 0.25 * random.uniform());
        grow(evolve(node, branch, options, random), part, remaining - branch);
      }
    }
  }
};

}  // namespace

double defaultDivergence(Alphabet alphabet) { return alphabet == Alphabet::kProtein ? 0.4 : 0.15; }

namespace {

FamilyOptions shape(Alphabet alphabet, int count, int length, std::uint64_t seed,
                    double divergence) {
  FamilyOptions o;
  o.alphabet = alphabet;
  o.count = count;
  o.length = length;
  o.seed = seed;
  o.divergence = divergence;
  return o;
}

}  // namespace

// From the few sequences people align most often to the many-sequence and long-sequence
// extremes. The close family (divergence 0.1, about 85% identity) is where nearly every column
// is gap-free and the operators find the most pairs to test.
std::span<const Preset> presets() {
  constexpr Alphabet kP = Alphabet::kProtein;
  constexpr Alphabet kD = Alphabet::kDna;
  static const Preset table[] = {
      {"protein_50x300", shape(kP, 50, 300, 7, defaultDivergence(kP))},
      {"protein_500x300", shape(kP, 500, 300, 8, defaultDivergence(kP))},
      {"protein_2000x200", shape(kP, 2000, 200, 9, defaultDivergence(kP))},
      {"protein_20000x150", shape(kP, 20000, 150, 11, defaultDivergence(kP))},
      {"protein_close_5000x300", shape(kP, 5000, 300, 12, 0.1)},
      {"dna_50x15000", shape(kD, 50, 15000, 10, defaultDivergence(kD))},
      {"dna_8x100000", shape(kD, 8, 100000, 13, defaultDivergence(kD))},
  };
  return table;
}

const Preset* findPreset(const std::string& name) {
  for (const Preset& p : presets()) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

Random::Random(std::uint64_t seed) {
  std::uint64_t x = seed;
  s_[0] = splitmix(x);
  s_[1] = splitmix(x);
}

// xoroshiro128+
std::uint64_t Random::next() {
  const std::uint64_t s0 = s_[0];
  std::uint64_t s1 = s_[1];
  const std::uint64_t result = s0 + s1;
  s1 ^= s0;
  s_[0] = ((s0 << 24) | (s0 >> 40)) ^ s1 ^ (s1 << 16);
  s_[1] = (s1 << 37) | (s1 >> 27);
  return result;
}

double Random::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

int Random::below(int bound) {
  return static_cast<int>(((next() >> 32) * static_cast<std::uint64_t>(bound)) >> 32);
}

char Random::letter(Alphabet alphabet) {
  if (alphabet == Alphabet::kDna) return kDnaLetters[next() >> 62];
  static const std::array<double, 20> cumulative = proteinCumulative();
  const double u = uniform();
  std::size_t k = 0;
  while (k + 1 < cumulative.size() && u >= cumulative[k]) ++k;
  return kProteinLetters[k];
}

std::string randomSequence(Alphabet alphabet, int length, Random& random) {
  std::string s;
  s.reserve(static_cast<std::size_t>(length));
  for (int k = 0; k < length; ++k) s.push_back(random.letter(alphabet));
  return s;
}

// A substitution redraws the letter from the background, so letter frequencies stay the same
// along every branch; a site changes with probability 1 - exp(-branch) of being redrawn.
std::string evolve(const std::string& parent, double branch, const FamilyOptions& options,
                   Random& random) {
  const double redraw = 1.0 - std::exp(-branch);
  const double indel = branch * options.indelRate;
  std::string child;
  child.reserve(parent.size() + parent.size() / 8 + 16);
  std::size_t i = 0;
  while (i < parent.size()) {
    if (random.uniform() < indel) {
      const int length = indelLength(options.meanIndel, random);
      if (random.uniform() < 0.5) {
        for (int k = 0; k < length; ++k) child.push_back(random.letter(options.alphabet));
      } else {
        i += static_cast<std::size_t>(length);
        continue;
      }
    }
    char c = parent[i++];
    if (random.uniform() < redraw) c = random.letter(options.alphabet);
    child.push_back(c);
  }
  // A short parent can lose every letter; a member keeps at least one.
  if (child.empty()) child.push_back(random.letter(options.alphabet));
  return child;
}

std::vector<Member> makeFamily(const FamilyOptions& options) {
  Random random(options.seed);
  const std::string ancestor = randomSequence(options.alphabet, options.length, random);
  TreeBuilder builder{options, random, {}};
  if (options.count <= 0) return {};
  if (options.topology == Topology::kStar) {
    for (int k = 0; k < options.count; ++k) {
      builder.leaves.push_back(evolve(ancestor, options.divergence, options, random));
    }
  } else {
    builder.grow(ancestor, options.count, options.divergence);
  }
  // Files list members in no particular order; neither does this one.
  std::vector<std::string>& leaves = builder.leaves;
  for (int k = static_cast<int>(leaves.size()) - 1; k > 0; --k) {
    std::swap(leaves[static_cast<std::size_t>(k)],
              leaves[static_cast<std::size_t>(random.below(k + 1))]);
  }
  std::vector<Member> members;
  members.reserve(leaves.size());
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "m%05zu", k + 1);
    members.push_back({name, std::move(leaves[k])});
  }
  return members;
}

void writeFasta(std::ostream& out, const std::vector<Member>& members) {
  for (const Member& m : members) {
    out << '>' << m.name << '\n';
    for (std::size_t k = 0; k < m.residues.size(); k += 60) {
      out << m.residues.substr(k, 60) << '\n';
    }
  }
}

}  // namespace zorvi::bench
