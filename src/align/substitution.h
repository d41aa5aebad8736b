#pragma once
// Substitution scores for the accurate mode: BLOSUM62 for protein, a match/mismatch score for
// DNA, chosen from the letters of the input. Bytes are looked up as they stand in the rows
// (upper-case letters); any byte the matrix does not name scores as the unknown residue.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace zorvi {

enum class Alphabet { kProtein, kDna };

// DNA when at least nine in ten of the letters ('-' not counted) are A, C, G, T, U or N.
Alphabet detectAlphabet(const std::vector<std::string>& sequences);
// The same rule on counts: `letters` letters, `dnaLetters` of them A, C, G, T, U or N.
Alphabet alphabetOf(std::size_t letters, std::size_t dnaLetters);
// Whether the byte is one of A, C, G, T, U, N.
inline bool isDnaLetter(char ch) {
  return ch == 'A' || ch == 'C' || ch == 'G' || ch == 'T' || ch == 'U' || ch == 'N';
}

class SubstitutionMatrix {
 public:
  static SubstitutionMatrix blosum62();
  // +5 for equal bases, -4 for different ones; N (and any other byte) scores -1 against all.
  static SubstitutionMatrix dna();
  // Equal bases score `match`, a purine against a purine or a pyrimidine against a pyrimidine
  // (A/G, C/T) `transition`, any other pair `transversion`; N and other bytes -1 as above.
  // dna() is nucleotides(5, -4, -4).
  static SubstitutionMatrix nucleotides(int match, int transition, int transversion);
  static SubstitutionMatrix forAlphabet(Alphabet alphabet);

  // The score of two residue bytes; not meant for '-'.
  int operator()(char a, char b) const {
    return table_[static_cast<unsigned char>(a) * 256 + static_cast<unsigned char>(b)];
  }

 private:
  std::vector<int> table_ = std::vector<int>(256 * 256, 0);
};

}  // namespace zorvi
