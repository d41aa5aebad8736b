// The identity counts of two aligned rows against the plain column-by-column count, on random
// rows of every length around the byte counters' blocks.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "align/profile/aligned_identity.h"

namespace zorvi::profile {
namespace {

PairIdentity plainIdentity(const std::string& a, const std::string& b) {
  PairIdentity counts;
  for (std::size_t c = 0; c < a.size(); ++c) {
    if (a[c] == '-' || b[c] == '-') continue;
    ++counts.both;
    if (a[c] == b[c]) ++counts.same;
  }
  return counts;
}

std::string randomRow(std::mt19937& random, std::size_t length, const std::string& letters,
                      double gaps) {
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::bernoulli_distribution gap(gaps);
  std::string row(length, '-');
  for (char& c : row) {
    if (!gap(random)) c = letters[letter(random)];
  }
  return row;
}

TEST(PairIdentity, MatchesThePlainCountOnRandomRows) {
  std::mt19937 random(17);
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{254}, std::size_t{255},
        std::size_t{256}, std::size_t{511}, std::size_t{1000}, std::size_t{4099}}) {
    // Few letters and few gaps make long runs of equal residues: a block of 255 columns that all
    // count in both tallies.
    for (const char* letters : {"A", "ACGT", "ACDEFGHIKLMNPQRSTVWYacgt"}) {
      for (const double gaps : {0.0, 0.1, 0.5, 1.0}) {
        const std::string a = randomRow(random, length, std::string(letters), gaps);
        const std::string b = randomRow(random, length, std::string(letters), gaps);
        const PairIdentity fast = pairIdentity(a.data(), b.data(), a.size());
        const PairIdentity plain = plainIdentity(a, b);
        EXPECT_EQ(fast.both, plain.both) << length << " " << letters << " " << gaps;
        EXPECT_EQ(fast.same, plain.same) << length << " " << letters << " " << gaps;
      }
    }
  }
}

// Rows equal everywhere: every column of a residue counts in both tallies, across blocks.
TEST(PairIdentity, EqualRowsCountEveryResidueColumn) {
  const std::string row = std::string(600, 'K') + std::string(20, '-') + std::string(300, 'W');
  const PairIdentity counts = pairIdentity(row.data(), row.data(), row.size());
  EXPECT_EQ(counts.both, 900u);
  EXPECT_EQ(counts.same, 900u);
}

}  // namespace
}  // namespace zorvi::profile
