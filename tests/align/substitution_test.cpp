#include "align/substitution.h"

#include <gtest/gtest.h>

namespace zorvi {
namespace {

TEST(Substitution, Blosum62IsSymmetricWithKnownEntries) {
  const SubstitutionMatrix m = SubstitutionMatrix::blosum62();
  const std::string residues = "ARNDCQEGHILKMFPSTWYVBZX*";
  for (char a : residues) {
    for (char b : residues) EXPECT_EQ(m(a, b), m(b, a)) << a << b;
  }
  struct Entry {
    char a, b;
    int score;
  };
  for (const Entry& e : {Entry{'W', 'W', 11}, Entry{'C', 'C', 9}, Entry{'A', 'A', 4},
                         Entry{'L', 'I', 2}, Entry{'W', 'N', -4}, Entry{'D', 'E', 2},
                         Entry{'H', 'Y', 2}, Entry{'P', 'F', -4}, Entry{'*', '*', 1}}) {
    EXPECT_EQ(m(e.a, e.b), e.score) << e.a << e.b;
  }
  // Bytes the matrix does not name score as X.
  EXPECT_EQ(m('J', 'A'), m('X', 'A'));
  EXPECT_EQ(m('1', 'W'), m('X', 'W'));
}

TEST(Substitution, DnaScoresAndAlphabetChoice) {
  const SubstitutionMatrix m = SubstitutionMatrix::dna();
  EXPECT_EQ(m('A', 'A'), 5);
  EXPECT_EQ(m('A', 'G'), -4);
  EXPECT_EQ(m('T', 'U'), 5);
  EXPECT_EQ(m('N', 'A'), -1);
  EXPECT_EQ(detectAlphabet({"ACGT-ACGTN", "ACGU"}), Alphabet::kDna);
  EXPECT_EQ(detectAlphabet({"MKVLAAGIVG", "ACGT"}), Alphabet::kProtein);
  EXPECT_EQ(detectAlphabet({"", "---"}), Alphabet::kProtein);
}

}  // namespace
}  // namespace zorvi
