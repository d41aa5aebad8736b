#pragma once
// Synthetic sequence families for the benchmarks: a random ancestor evolved along a random
// ultrametric tree (or a star) by substitutions and short insertions and deletions. Every draw
// comes from one seeded 64-bit generator through our own arithmetic, so a seed gives the same
// family on every machine and standard library.

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace zorvi::bench {

enum class Alphabet { kProtein, kDna };
enum class Topology { kTree, kStar };

struct FamilyOptions {
  Alphabet alphabet = Alphabet::kProtein;
  Topology topology = Topology::kTree;
  int count = 50;
  int length = 300;
  std::uint64_t seed = 1;
  // Expected substitutions per site from the ancestor to every member.
  double divergence = 0.4;
  // Insertion and deletion events per site per unit of divergence, and their mean length.
  double indelRate = 0.05;
  double meanIndel = 2.0;
};

// Default divergence for an alphabet: about 45% identity between two protein members, about
// 75% between two DNA members of unrelated branches.
double defaultDivergence(Alphabet alphabet);

// The named families of the whole-run benchmark: shape, alphabet and seed fixed, so that a name
// gives the same file everywhere.
struct Preset {
  const char* name;
  FamilyOptions options;
};
std::span<const Preset> presets();
// The preset of that name, or nullptr.
const Preset* findPreset(const std::string& name);

// A splitmix-seeded xorshift generator with the few draws the model needs.
class Random {
 public:
  explicit Random(std::uint64_t seed);
  std::uint64_t next();
  double uniform();                // [0, 1)
  int below(int bound);            // [0, bound)
  char letter(Alphabet alphabet);  // by background frequency
 private:
  std::uint64_t s_[2];
};

// A random sequence of `length` letters drawn from the background frequencies.
std::string randomSequence(Alphabet alphabet, int length, Random& random);

// `parent` evolved along a branch of `branch` expected substitutions per site.
std::string evolve(const std::string& parent, double branch, const FamilyOptions& options,
                   Random& random);

struct Member {
  std::string name;
  std::string residues;
};

// The whole family, members in shuffled order.
std::vector<Member> makeFamily(const FamilyOptions& options);

// FASTA with 60 letters a line.
void writeFasta(std::ostream& out, const std::vector<Member>& members);

}  // namespace zorvi::bench
