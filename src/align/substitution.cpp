/*
 * Decides from letter counts whether input is nucleotide or protein, and builds the matching score
 * table. Each builder fills all 256 x 256 byte pairs up front, so a lookup is one array read with
 * no letter translation or validity test. Protein scores are expanded from a compact 24-letter
 * matrix, nucleotide scores are computed from three numbers. Both are symmetric, so the order of
 * the two residues does not matter.
 */
#include "align/substitution.h"

#include <cstring>

namespace zorvi {

namespace {

// BLOSUM62, in the order of kProteinOrder; '*' is the stop residue and X the unknown one.
constexpr const char* kProteinOrder = "ARNDCQEGHILKMFPSTWYVBZX*";
// Rows and columns both follow kProteinOrder, so a letter moved there needs its row and its column
// moved here.
constexpr int kBlosum62[24][24] = {
    {4, -1, -2, -2, 0, -1, -1, 0, -2, -1, -1, -1, -1, -2, -1, 1, 0, -3, -2, 0, -2, -1, 0, -4},
    {-1, 5, 0, -2, -3, 1, 0, -2, 0, -3, -2, 2, -1, -3, -2, -1, -1, -3, -2, -3, -1, 0, -1, -4},
    {-2, 0, 6, 1, -3, 0, 0, 0, 1, -3, -3, 0, -2, -3, -2, 1, 0, -4, -2, -3, 3, 0, -1, -4},
    {-2, -2, 1, 6, -3, 0, 2, -1, -1, -3, -4, -1, -3, -3, -1, 0, -1, -4, -3, -3, 4, 1, -1, -4},
    {0, -3, -3, -3, 9, -3, -4, -3, -3, -1, -1, -3, -1, -2, -3, -1, -1, -2, -2, -1, -3, -3, -2, -4},
    {-1, 1, 0, 0, -3, 5, 2, -2, 0, -3, -2, 1, 0, -3, -1, 0, -1, -2, -1, -2, 0, 3, -1, -4},
    {-1, 0, 0, 2, -4, 2, 5, -2, 0, -3, -3, 1, -2, -3, -1, 0, -1, -3, -2, -2, 1, 4, -1, -4},
    {0, -2, 0, -1, -3, -2, -2, 6, -2, -4, -4, -2, -3, -3, -2, 0, -2, -2, -3, -3, -1, -2, -1, -4},
    {-2, 0, 1, -1, -3, 0, 0, -2, 8, -3, -3, -1, -2, -1, -2, -1, -2, -2, 2, -3, 0, 0, -1, -4},
    {-1, -3, -3, -3, -1, -3, -3, -4, -3, 4, 2, -3, 1, 0, -3, -2, -1, -3, -1, 3, -3, -3, -1, -4},
    {-1, -2, -3, -4, -1, -2, -3, -4, -3, 2, 4, -2, 2, 0, -3, -2, -1, -2, -1, 1, -4, -3, -1, -4},
    {-1, 2, 0, -1, -3, 1, 1, -2, -1, -3, -2, 5, -1, -3, -1, 0, -1, -3, -2, -2, 0, 1, -1, -4},
    {-1, -1, -2, -3, -1, 0, -2, -3, -2, 1, 2, -1, 5, 0, -2, -1, -1, -1, -1, 1, -3, -1, -1, -4},
    {-2, -3, -3, -3, -2, -3, -3, -3, -1, 0, 0, -3, 0, 6, -4, -2, -2, 1, 3, -1, -3, -3, -1, -4},
    {-1, -2, -2, -1, -3, -1, -1, -2, -2, -3, -3, -1, -2, -4, 7, -1, -1, -4, -3, -2, -2, -1, -2, -4},
    {1, -1, 1, 0, -1, 0, 0, 0, -1, -2, -2, 0, -1, -2, -1, 4, 1, -3, -2, -2, 0, 0, 0, -4},
    {0, -1, 0, -1, -1, -1, -1, -2, -2, -1, -1, -1, -1, -2, -1, 1, 5, -2, -2, 0, -1, -1, 0, -4},
    {-3, -3, -4, -4, -2, -2, -3, -2, -2, -3, -2, -3, -1, 1, -4, -3, -2, 11, 2, -3, -4, -3, -2, -4},
    {-2, -2, -2, -3, -2, -1, -2, -3, 2, -1, -1, -2, -1, 3, -3, -2, -2, 2, 7, -1, -3, -2, -1, -4},
    {0, -3, -3, -3, -1, -2, -2, -3, -3, 3, 1, -2, 1, -1, -2, -2, 0, -3, -1, 4, -3, -2, -1, -4},
    {-2, -1, 3, 4, -3, 0, 1, -1, 0, -3, -4, 0, -3, -3, -2, 0, -1, -4, -3, -3, 4, 1, -1, -4},
    {-1, 0, 0, 1, -3, 3, 4, -2, 0, -3, -3, 1, -1, -3, -1, 0, -1, -3, -2, -2, 1, 4, -1, -4},
    {0, -1, -1, -1, -2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -2, 0, 0, -2, -1, -1, -1, -1, -1, -4},
    {-4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, 1},
};

}  // namespace

Alphabet alphabetOf(std::size_t letters, std::size_t dnaLetters) {
  // Integer products keep the nine-in-ten test exact: 9 of 10 gives 90 >= 90, DNA; 8 of 9 gives 80
  // >= 81, protein. With no letters 0 >= 0 would hold, so the first test sends empty input to
  // protein.
  return letters > 0 && dnaLetters * 10 >= letters * 9 ? Alphabet::kDna : Alphabet::kProtein;
}

Alphabet detectAlphabet(const std::vector<std::string>& sequences) {
  std::size_t letters = 0;
  std::size_t dna = 0;
  for (const std::string& q : sequences) {
    for (const char ch : q) {
      if (ch == '-') continue;
      ++letters;
      // Adds 0 or 1. Lower-case letters count as letters but not as DNA ones, since isDnaLetter
      // knows upper case only.
      dna += isDnaLetter(ch);
    }
  }
  return alphabetOf(letters, dna);
}

SubstitutionMatrix SubstitutionMatrix::blosum62() {
  SubstitutionMatrix m;
  // Every byte first takes the row of the unknown residue X; the named residues then their own.
  int index[256];
  const int unknown = static_cast<int>(std::strchr(kProteinOrder, 'X') - kProteinOrder);
  for (int& k : index) k = unknown;
  for (int k = 0; kProteinOrder[k] != '\0'; ++k)
    index[static_cast<unsigned char>(kProteinOrder[k])] = k;
  for (int a = 0; a < 256; ++a) {
    // For 'A' (65) against 'R' (82), entry 65 * 256 + 82 = 16722 takes kBlosum62[0][1] = -1.
    // Lower-case letters and '-' score as X.
    for (int b = 0; b < 256; ++b) m.table_[a * 256 + b] = kBlosum62[index[a]][index[b]];
  }
  return m;
}

SubstitutionMatrix SubstitutionMatrix::dna() { return nucleotides(5, -4, -4); }

SubstitutionMatrix SubstitutionMatrix::nucleotides(int match, int transition, int transversion) {
  const auto purine = [](int base) { return base == 'A' || base == 'G'; };
  SubstitutionMatrix m;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // N passes isDnaLetter, so it is excluded by name here; otherwise N against N would score as
      // a match.
      const bool known = isDnaLetter(static_cast<char>(a)) && a != 'N' &&
                         isDnaLetter(static_cast<char>(b)) && b != 'N';
      // T and U are one base.
      const int x = a == 'U' ? 'T' : a;
      const int y = b == 'U' ? 'T' : b;
      // Equality is tested first, as equal bases also agree in purine(). A and G are both purines,
      // C and T both not, so each pair is a transition; A and C differ, a transversion. For other
      // bytes this value is meaningless and is dropped below.
      const int score = x == y ? match : (purine(x) == purine(y) ? transition : transversion);
      m.table_[a * 256 + b] = known ? score : -1;
    }
  }
  return m;
}

SubstitutionMatrix SubstitutionMatrix::forAlphabet(Alphabet alphabet) {
  return alphabet == Alphabet::kDna ? dna() : blosum62();
}

}  // namespace zorvi
