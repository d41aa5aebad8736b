// The consensus of candidate alignments: its library against a plain twin that walks every pair
// of rows of every candidate, the majority it takes where one candidate breaks a column, and
// when it is taken in place of the candidates.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "evolve/candidate_choice.h"
#include "evolve/candidate_consensus.h"

namespace zorvi {
namespace {

using Rows = std::vector<std::string>;

CandidateSummary summaryOf(const Rows& rows) {
  std::vector<int> every;
  for (std::size_t r = 0; r < rows.size(); ++r) every.push_back(static_cast<int>(r));
  CandidateSummary summary = summarize(rows, static_cast<int>(rows.size()), every);
  summary.objective =
      pairObjective(rows, objectivePairs(static_cast<int>(rows.size()), kObjectivePairs),
                    SubstitutionMatrix::dna(), objectiveGaps(Alphabet::kDna));
  return summary;
}

Rows lettersOf(const Rows& rows) {
  Rows letters(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const char c : rows[r]) {
      if (c != '-') letters[r].push_back(c);
    }
  }
  return letters;
}

// The rows of `letters` with gaps inserted at random, then the all-gap columns removed.
Rows randomAlignment(const Rows& letters, std::mt19937& rng) {
  std::size_t width = 0;
  for (const std::string& l : letters) width = std::max(width, l.size());
  width += 4;
  Rows rows(letters.size());
  for (std::size_t r = 0; r < letters.size(); ++r) {
    // The places of the letters: a sorted random subset of the columns.
    std::vector<bool> letterAt(width, false);
    std::vector<std::size_t> columns(width);
    for (std::size_t c = 0; c < width; ++c) columns[c] = c;
    std::shuffle(columns.begin(), columns.end(), rng);
    for (std::size_t k = 0; k < letters[r].size(); ++k) letterAt[columns[k]] = true;
    std::size_t next = 0;
    for (std::size_t c = 0; c < width; ++c) rows[r] += letterAt[c] ? letters[r][next++] : '-';
  }
  Rows kept(rows.size());
  for (std::size_t c = 0; c < width; ++c) {
    bool any = false;
    for (const std::string& row : rows) any = any || row[c] != '-';
    if (!any) continue;
    for (std::size_t r = 0; r < rows.size(); ++r) kept[r] += rows[r][c];
  }
  return kept;
}

using PairKey = std::tuple<int, int, int, int>;  // row x, place p, row y, place q

// Plainly: every candidate's every pair of different rows, column by column.
std::map<PairKey, float> plainLibrary(const std::vector<Rows>& candidates,
                                      const std::vector<float>& weights) {
  std::map<PairKey, float> library;
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const Rows& rows = candidates[c];
    for (std::size_t x = 0; x < rows.size(); ++x) {
      for (std::size_t y = 0; y < rows.size(); ++y) {
        if (x == y) continue;
        int p = 0;
        int q = 0;
        for (std::size_t k = 0; k < rows[x].size(); ++k) {
          const bool a = rows[x][k] != '-';
          const bool b = rows[y][k] != '-';
          if (a && b) library[{static_cast<int>(x), p, static_cast<int>(y), q}] += weights[c];
          p += a;
          q += b;
        }
      }
    }
  }
  return library;
}

std::map<PairKey, float> entriesOf(const profile::PairLibrary& library) {
  std::map<PairKey, float> entries;
  for (int x = 0; x < library.sequences(); ++x) {
    for (int p = 0; p < library.length(x); ++p) {
      for (const profile::LibraryEntry* e = library.begin(x, p); e != library.end(x, p); ++e) {
        entries[{x, p, e->seq, e->pos}] = e->weight;
      }
    }
  }
  return entries;
}

TEST(CandidateConsensus, LibraryAndRowsMatchThePlainFormForAnyThreads) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> letter(0, 3);
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const int rows = 2 + trial % 9;
    Rows letters(static_cast<std::size_t>(rows));
    std::vector<int> lengths;
    for (std::string& l : letters) {
      const int length = 1 + static_cast<int>(rng() % 12);
      for (int k = 0; k < length; ++k) l += "ACGT"[letter(rng)];
      lengths.push_back(length);
    }
    const int count = 1 + trial % 5;
    std::vector<Rows> candidates;
    std::vector<CandidateSummary> summaries;
    std::vector<float> weights;
    for (int c = 0; c < count; ++c) {
      candidates.push_back(randomAlignment(letters, rng));
      summaries.push_back(summaryOf(candidates.back()));
      weights.push_back(0.25f + 0.5f * static_cast<float>(c));
    }
    std::vector<const std::vector<std::int32_t>*> columns;
    for (const CandidateSummary& s : summaries) columns.push_back(&s.columns);
    const auto one = candidateLibrary(columns, lengths, weights, kConsensusEntries, 1);
    ASSERT_TRUE(one.has_value());
    const auto plain = plainLibrary(candidates, weights);
    EXPECT_EQ(entriesOf(*one), plain);
    const auto four = candidateLibrary(columns, lengths, weights, kConsensusEntries, 4);
    ASSERT_TRUE(four.has_value());
    EXPECT_EQ(entriesOf(*four), entriesOf(*one));
    // Exactly as many entries as the bound is fine, one more is not, for any threads.
    const auto entries = static_cast<std::int64_t>(plain.size());
    for (const int threads : {1, 4}) {
      EXPECT_TRUE(candidateLibrary(columns, lengths, weights, entries, threads).has_value());
      EXPECT_FALSE(candidateLibrary(columns, lengths, weights, entries - 1, threads).has_value());
    }

    const Rows consensus = consensusAlignment(summaries, letters, 1);
    EXPECT_EQ(lettersOf(consensus), letters);
    for (const std::string& row : consensus) EXPECT_EQ(row.size(), consensus[0].size());
    EXPECT_EQ(consensusAlignment(summaries, letters, 4), consensus);
  }
}

// Three candidates of three equal rows, each breaking a different column; in every column two
// of the three agree, so the consensus is the alignment none of them is: every letter lined up.
const std::vector<Rows> kEachBreaksOne = {
    {"AC-GT", "A-CGT", "A-CGT"},  // row 0's C apart
    {"ACG-T", "AC-GT", "ACG-T"},  // row 1's G apart
    {"ACGT-", "ACGT-", "ACG-T"},  // row 2's T apart
};

TEST(CandidateConsensus, HoldsTheColumnsTheMajorityHoldsAndIsTakenForThem) {
  std::vector<CandidateSummary> summaries;
  for (const Rows& rows : kEachBreaksOne) summaries.push_back(summaryOf(rows));
  const Rows letters = {"ACGT", "ACGT", "ACGT"};
  const Rows together = {"ACGT", "ACGT", "ACGT"};
  EXPECT_EQ(consensusAlignment(summaries, letters), together);
  const auto taken = betterConsensus(summaries, letters, Alphabet::kDna);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->rows, together);
  EXPECT_EQ(taken->summary.columns, summaryOf(together).columns);
  EXPECT_EQ(taken->summary.fingerprints, summaryOf(together).fingerprints);
  EXPECT_EQ(taken->summary.objective, summaryOf(together).objective);
  // Every column of the consensus is held by two of the three candidates, and by itself.
  std::vector<CandidateSummary> all = summaries;
  all.push_back(taken->summary);
  EXPECT_EQ(columnSupport(all, 3), (std::vector<std::int32_t>{4, 3, 3, 3}));

  // One candidate breaking a column the other two hold: the consensus is theirs, and a
  // candidate that already holds it keeps its place.
  const std::vector<Rows> twoAgree = {kEachBreaksOne[0], together, together};
  std::vector<CandidateSummary> two;
  for (const Rows& rows : twoAgree) two.push_back(summaryOf(rows));
  EXPECT_EQ(consensusAlignment(two, letters), together);
  EXPECT_FALSE(betterConsensus(two, letters, Alphabet::kDna).has_value());
}

TEST(CandidateConsensus, IsBuiltOnlyFromWholeCandidatesWithinTheBound) {
  std::vector<CandidateSummary> summaries;
  for (const Rows& rows : kEachBreaksOne) summaries.push_back(summaryOf(rows));
  const std::vector<int> lengths = {4, 4, 4};
  EXPECT_TRUE(consensusFits(summaries, lengths, 24));  // 12 residues x 2 other rows
  EXPECT_FALSE(consensusFits(summaries, lengths, 23));
  EXPECT_FALSE(consensusFits({summaries[0]}, lengths, 24)) << "one candidate";
  EXPECT_FALSE(consensusFits(summaries, {4}, 24)) << "one row";
  // A candidate that sent the columns of a sample of the rows only.
  std::vector<CandidateSummary> sampled = summaries;
  sampled[1] = summarize(kEachBreaksOne[1], 3, {0, 2});
  EXPECT_FALSE(consensusFits(sampled, lengths, 24));
  EXPECT_FALSE(betterConsensus(sampled, {"ACGT", "ACGT", "ACGT"}, Alphabet::kDna).has_value());
}

}  // namespace
}  // namespace zorvi
