/*
 * Checks substitution score tables by looking up byte pairs, and checks the choice between DNA and
 * protein from a set of sequences. Each table is built by a static factory and read through its
 * call operator, so the tests share no state and need no order.
 */
#include "align/substitution.h"

#include <gtest/gtest.h>

namespace zorvi {
namespace {

TEST(Substitution, Blosum62IsSymmetricWithKnownEntries) {
  const SubstitutionMatrix m = SubstitutionMatrix::blosum62();
  const std::string residues = "ARNDCQEGHILKMFPSTWYVBZX*";
  for (char a : residues) {
    // Both orders of each pair are looked up, so an entry changed on one side of the diagonal only
    // fails here.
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
  // Transitions (A/G, C/T, U as T) apart from transversions; N and other bytes stay -1.
  const SubstitutionMatrix t = SubstitutionMatrix::nucleotides(5, -2, -4);
  struct Entry {
    char a, b;
    int score;
  };
  // U counts as T: U/C is therefore a transition (-2) and A/U a transversion (-4).
  for (const Entry& e :
       {Entry{'A', 'A', 5}, Entry{'U', 'T', 5}, Entry{'A', 'G', -2}, Entry{'G', 'A', -2},
        Entry{'C', 'T', -2}, Entry{'U', 'C', -2}, Entry{'A', 'C', -4}, Entry{'G', 'T', -4},
        Entry{'A', 'U', -4}, Entry{'N', 'G', -1}, Entry{'A', 'X', -1}}) {
    EXPECT_EQ(t(e.a, e.b), e.score) << e.a << e.b;
  }
  // The plain scores are the same table with one mismatch score.
  const SubstitutionMatrix plain = SubstitutionMatrix::nucleotides(5, -4, -4);
  // The counters are int because an 8-bit one could never reach 256; the casts also cover bytes
  // that are negative as signed char.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(plain(static_cast<char>(a), static_cast<char>(b)),
                m(static_cast<char>(a), static_cast<char>(b)));
    }
  }
  EXPECT_EQ(detectAlphabet({"ACGT-ACGTN", "ACGU"}), Alphabet::kDna);
  // One protein sequence decides for the whole set, though the other reads as DNA.
  EXPECT_EQ(detectAlphabet({"MKVLAAGIVG", "ACGT"}), Alphabet::kProtein);
  // With no letters at all, the result is protein.
  EXPECT_EQ(detectAlphabet({"", "---"}), Alphabet::kProtein);
}

}  // namespace
}  // namespace zorvi
