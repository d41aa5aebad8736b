// The settings each rank's accurate start varies: rank 0 keeps the base, the others differ from
// it and from each other, the same for every run.

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "align/profile/kmer_distance.h"
#include "align/rank_variant.h"

namespace zorvi {
namespace {

using Knobs = std::tuple<float, float, float, float, int>;

Knobs knobs(const profile::AccurateSettings& s) {
  return {s.gaps.open, s.gaps.extend, s.gaps.termOpen, s.gaps.termExtend, s.kmer};
}

TEST(RankVariant, RankZeroKeepsTheBaseAndOtherRanksApplyTheirFactors) {
  for (const Alphabet alphabet : {Alphabet::kProtein, Alphabet::kDna}) {
    const profile::AccurateSettings base = profile::defaultSettings(alphabet);
    EXPECT_EQ(knobs(rankSettings(base, alphabet, 0)), knobs(base));
    EXPECT_EQ(knobs(rankSettings(base, alphabet, -3)), knobs(base));
    const int k = profile::kmerLength(alphabet);
    struct Case {
      int rank;
      float open, extend, terminal;
      int kmer;
    };
    const Case cases[] = {
        {1, 0.8f, 0.67f, 1.0f, 0}, {2, 1.25f, 1.0f, 1.0f, k + 1}, {3, 1.0f, 1.33f, 1.0f, 0},
        {4, 1.0f, 0.67f, 1.0f, 0}, {5, 0.8f, 1.0f, 1.0f, 0},      {6, 1.0f, 1.0f, 0.5f, 0},
        {7, 1.0f, 1.0f, 1.0f, k - 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.rank);
      const profile::AccurateSettings s = rankSettings(base, alphabet, c.rank);
      EXPECT_FLOAT_EQ(s.gaps.open, base.gaps.open * c.open);
      EXPECT_FLOAT_EQ(s.gaps.extend, base.gaps.extend * c.extend);
      EXPECT_FLOAT_EQ(s.gaps.termOpen, base.gaps.termOpen * c.open * c.terminal);
      EXPECT_FLOAT_EQ(s.gaps.termExtend, base.gaps.termExtend * c.extend * c.terminal);
      EXPECT_EQ(s.kmer, c.kmer);
      EXPECT_EQ(s.anchors, base.anchors);
      EXPECT_EQ(s.realignLimit, base.realignLimit);
    }
  }
}

// Beyond the table every knob takes one of the table's values, drawn from the rank alone.
TEST(RankVariant, LaterRanksCombineTableValuesRepeatably) {
  std::set<float> opens, extends, terminals;
  std::set<int> steps;
  for (int rank = 1; rank < 8; ++rank) {
    const RankVariant v = rankVariant(rank);
    opens.insert(v.open);
    extends.insert(v.extend);
    terminals.insert(v.terminal);
    steps.insert(v.kmerStep);
  }
  std::set<std::tuple<float, float, float, int>> seen;
  for (int rank = 8; rank < 200; ++rank) {
    const RankVariant v = rankVariant(rank);
    const RankVariant again = rankVariant(rank);
    EXPECT_EQ(std::tie(v.open, v.extend, v.terminal, v.kmerStep),
              std::tie(again.open, again.extend, again.terminal, again.kmerStep));
    EXPECT_TRUE(opens.count(v.open) && extends.count(v.extend) && terminals.count(v.terminal) &&
                steps.count(v.kmerStep))
        << "rank " << rank;
    seen.insert({v.open, v.extend, v.terminal, v.kmerStep});
  }
  EXPECT_GT(seen.size(), 20u) << "later ranks should spread over the combinations";
}

// A k-mer length is never shortened below 2.
TEST(RankVariant, KmerLengthStaysAtLeastTwo) {
  profile::AccurateSettings base = profile::defaultSettings(Alphabet::kProtein);
  base.kmer = 2;
  EXPECT_EQ(rankSettings(base, Alphabet::kProtein, 7).kmer, 2);
}

}  // namespace
}  // namespace zorvi
