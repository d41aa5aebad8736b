// The settings each rank's accurate start varies: rank 0 keeps the base, the others differ from
// it and from each other, the same for every run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
    const profile::AccurateSettings same = rankSettings(base, alphabet, 0);
    EXPECT_EQ(same.scoreOffset, base.scoreOffset);
    EXPECT_EQ(same.library.keep, base.library.keep);
    EXPECT_EQ(same.library.open, base.library.open);
    EXPECT_EQ(same.refineSeed, base.refineSeed);
    EXPECT_EQ(same.bases.transition, base.bases.transition);
    struct Case {
      int rank;
      float open, extend, terminal;
      int kmer;
      float offset, keep,
          joinOpen;    // added to the bonus, factor of keep, added to the joins' opening
      int transition;  // added to the transition score of bases
      float refine;    // factor of the refinement's least budget
      bool unanchored;
    };
    // Protein and nucleotide families have tables of their own.
    const std::vector<Case> cases =
        alphabet == Alphabet::kDna
            ? std::vector<Case>{
                  {1, 1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 3.0f, false},
                  {2, 1.0f, 0.85f, 1.0f, 0, 1.0f, 1.0f, 0.0f, 0, 1.0f, false},
                  {3, 1.0f, 1.0f, 1.0f, 0, 1.0f, 1.0f, 0.0f, 0, 1.0f, false},
                  {4, 1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 1.0f, true},
                  {5, 1.1f, 1.0f, 1.0f, 0, 1.0f, 1.0f, 0.0f, 0, 1.0f, false},
                  {6, 1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.02f, 0, 1.0f, false},
                  {7, 1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 1, 1.0f, false},
              }
            : std::vector<Case>{
                  {1, 1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 3.0f, false},
                  {2, 1.0f, 0.67f, 1.0f, 0, 1.0f, 1.0f, 0.0f, 0, 1.0f, false},
                  {3, 0.8f, 0.67f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 1.0f, false},
                  {4, 1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 1.0f, true},
                  {5, 0.9f, 0.85f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 1.0f, false},
                  {6, 1.0f, 1.0f, 1.0f, 0, 0.0f, 1.5f, 0.0f, 0, 1.0f, false},
                  {7, 1.0f, 0.5f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 1.0f, false},
              };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.rank);
      const profile::AccurateSettings s = rankSettings(base, alphabet, c.rank);
      EXPECT_FLOAT_EQ(s.gaps.open, base.gaps.open * c.open);
      EXPECT_FLOAT_EQ(s.gaps.extend, base.gaps.extend * c.extend);
      EXPECT_FLOAT_EQ(s.gaps.termOpen, base.gaps.termOpen * c.open * c.terminal);
      EXPECT_FLOAT_EQ(s.gaps.termExtend, base.gaps.termExtend * c.extend * c.terminal);
      EXPECT_EQ(s.kmer, c.kmer);
      EXPECT_FLOAT_EQ(s.scoreOffset, base.scoreOffset + c.offset);
      EXPECT_FLOAT_EQ(s.library.keep, base.library.keep * c.keep);
      EXPECT_FLOAT_EQ(s.library.open, base.library.open + c.joinOpen);
      EXPECT_EQ(s.refineSeed, base.refineSeed + static_cast<std::uint32_t>(c.rank));
      EXPECT_EQ(s.library.maxSequences, base.library.maxSequences);
      // Protein scores do not read the base scores, so they stay as given.
      const int transition =
          base.bases.transition + (alphabet == Alphabet::kDna ? c.transition : 0);
      EXPECT_EQ(s.bases.transition, transition);
      EXPECT_EQ(s.bases.match, base.bases.match);
      EXPECT_EQ(s.bases.transversion, base.bases.transversion);
      EXPECT_EQ(s.anchors, c.unanchored ? profile::Anchors::kNone : base.anchors);
      EXPECT_DOUBLE_EQ(s.refineWork, base.refineWork);
      EXPECT_DOUBLE_EQ(s.refineMinCells, base.refineMinCells * c.refine);
      EXPECT_EQ(s.refineRounds, base.refineRounds);
      // Every rank but 0 takes the second pass up to kSecondTreeTo members.
      EXPECT_EQ(s.realignLimit, kSecondTreeTo);
      EXPECT_EQ(s.realignCells, base.realignCells);
    }
    EXPECT_EQ(same.realignLimit, base.realignLimit);
    EXPECT_EQ(same.anchors, base.anchors);
    EXPECT_EQ(same.refineWork, base.refineWork);
  }
}

// The second pass of the ranks other than 0 reaches kSecondTreeTo members, never fewer than the
// base's own limit, on every rank beyond the table too.
TEST(RankVariant, OtherRanksTakeTheSecondPassUpToTheirLimit) {
  profile::AccurateSettings base = profile::defaultSettings(Alphabet::kProtein);
  ASSERT_LT(base.realignLimit, kSecondTreeTo);
  for (const int limit : {base.realignLimit, kSecondTreeTo * 3}) {
    base.realignLimit = limit;
    for (int rank = 1; rank < 40; ++rank) {
      EXPECT_EQ(rankSettings(base, Alphabet::kProtein, rank).realignLimit,
                std::max(limit, kSecondTreeTo))
          << "rank " << rank;
    }
    EXPECT_EQ(rankSettings(base, Alphabet::kProtein, 0).realignLimit, limit);
  }
}

// Beyond the table every knob takes one of its alphabet's table values, drawn from the rank
// alone, and the later ranks spread over the combinations of those values.
TEST(RankVariant, LaterRanksCombineTableValuesRepeatably) {
  for (const Alphabet alphabet : {Alphabet::kProtein, Alphabet::kDna}) {
    SCOPED_TRACE(alphabet == Alphabet::kDna ? "dna" : "protein");
    std::set<float> opens, extends, terminals, offsets, keeps, joinOpens;
    std::set<int> steps, transitions;
    std::set<float> refines;
    std::set<bool> unanchored;
    for (int rank = 1; rank < 8; ++rank) {
      const RankVariant v = rankVariant(rank, alphabet);
      opens.insert(v.open);
      extends.insert(v.extend);
      terminals.insert(v.terminal);
      steps.insert(v.kmerStep);
      offsets.insert(v.offset);
      keeps.insert(v.keep);
      joinOpens.insert(v.joinOpen);
      transitions.insert(v.transition);
      refines.insert(v.refine);
      unanchored.insert(v.unanchored);
    }
    std::set<std::tuple<float, float, float, int, float, bool>> seen;
    for (int rank = 8; rank < 200; ++rank) {
      const RankVariant v = rankVariant(rank, alphabet);
      const RankVariant again = rankVariant(rank, alphabet);
      EXPECT_EQ(std::tie(v.open, v.extend, v.terminal, v.kmerStep),
                std::tie(again.open, again.extend, again.terminal, again.kmerStep));
      EXPECT_TRUE(opens.count(v.open) && extends.count(v.extend) && terminals.count(v.terminal) &&
                  steps.count(v.kmerStep))
          << "rank " << rank;
      EXPECT_TRUE(offsets.count(v.offset) && keeps.count(v.keep) && joinOpens.count(v.joinOpen))
          << "rank " << rank;
      EXPECT_EQ(std::tie(v.offset, v.keep, v.joinOpen, v.transition),
                std::tie(again.offset, again.keep, again.joinOpen, again.transition));
      EXPECT_TRUE(transitions.count(v.transition)) << "rank " << rank;
      EXPECT_TRUE(refines.count(v.refine) && unanchored.count(v.unanchored)) << "rank " << rank;
      EXPECT_EQ(std::tie(v.refine, v.unanchored), std::tie(again.refine, again.unanchored));
      EXPECT_TRUE(v.secondTree) << "rank " << rank;
      seen.insert({v.open, v.extend, v.terminal, v.kmerStep, v.refine, v.unanchored});
    }
    const std::size_t combinations =
        opens.size() * extends.size() * terminals.size() * steps.size() * refines.size() *
        unanchored.size();
    EXPECT_GT(combinations, 4u);
    // Rows of the table that change the refinement or the anchors change nothing else, so
    // combinations of those with rare gap costs are rare: half of them is the bar.
    EXPECT_GE(seen.size() * 2, combinations)
        << "later ranks should spread over the combinations (" << seen.size() << " of "
        << combinations << ")";
  }
}

// A k-mer length is never shortened below 2.
TEST(RankVariant, KmerLengthStaysAtLeastTwo) {
  profile::AccurateSettings base = profile::defaultSettings(Alphabet::kProtein);
  base.kmer = 2;
  EXPECT_EQ(rankSettings(base, Alphabet::kProtein, 3).kmer, 2);
}

// A transition never scores above a match nor below a transversion, whatever the base.
TEST(RankVariant, TransitionStaysBetweenTransversionAndMatch) {
  profile::AccurateSettings base = profile::defaultSettings(Alphabet::kDna);
  struct Case {
    int match, transition, transversion;
  };
  for (const Case c :
       {Case{5, -2, -4}, Case{5, 4, -4}, Case{5, -4, -4}, Case{5, 5, -4}, Case{1, 0, -1}}) {
    base.bases = profile::NucleotideScores{c.match, c.transition, c.transversion};
    std::set<int> seen;
    for (int rank = 1; rank < 200; ++rank) {
      const profile::AccurateSettings s = rankSettings(base, Alphabet::kDna, rank);
      EXPECT_LE(s.bases.transition, c.match) << "rank " << rank;
      EXPECT_GE(s.bases.transition, c.transversion) << "rank " << rank;
      seen.insert(s.bases.transition);
    }
    // A transition already at the match's score has no room left to vary.
    if (c.transition < c.match) {
      EXPECT_GT(seen.size(), 1u) << "the transition should vary";
    }
  }
}

// The pair bonus never turns negative, and the keep threshold never passes 1 (the heaviest pair
// itself would be dropped) nor falls below the base's: a fuller library than rank 0's would cost
// its memory on every rank.
TEST(RankVariant, BonusAndKeepStayInRange) {
  profile::AccurateSettings base = profile::defaultSettings(Alphabet::kProtein);
  for (const float keep : {base.library.keep, 0.9f}) {
    base.scoreOffset = 0.5f;
    base.library.keep = keep;
    for (int rank = 1; rank < 200; ++rank) {
      const profile::AccurateSettings s = rankSettings(base, Alphabet::kProtein, rank);
      EXPECT_GE(s.scoreOffset, 0.0f) << "rank " << rank;
      EXPECT_LE(s.library.keep, 1.0f) << "rank " << rank;
      EXPECT_GE(s.library.keep, keep) << "rank " << rank;
    }
  }
}

}  // namespace
}  // namespace zorvi
