// The choice among candidate alignments and the support of the chosen one's columns, against
// plain twins that compare residue pairs and columns as sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "evolve/candidate_choice.h"

namespace zorvi {
namespace {

using Rows = std::vector<std::string>;
using Residue = std::pair<int, int>;  // row, place in its sequence

// The residues of every column, by the rows' letters.
std::vector<std::set<Residue>> plainColumns(const Rows& rows) {
  std::vector<std::set<Residue>> columns(rows.empty() ? 0 : rows[0].size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    int place = 0;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (rows[r][c] != '-') columns[c].insert({static_cast<int>(r), place++});
    }
  }
  return columns;
}

// The residue pairs of two different rows of `sample` that share a column.
std::set<std::pair<Residue, Residue>> plainPairs(const Rows& rows, const std::vector<int>& sample) {
  const std::set<int> inSample(sample.begin(), sample.end());
  std::set<std::pair<Residue, Residue>> pairs;
  for (const std::set<Residue>& column : plainColumns(rows)) {
    for (const Residue& x : column) {
      for (const Residue& y : column) {
        if (x < y && inSample.count(x.first) && inSample.count(y.first)) pairs.insert({x, y});
      }
    }
  }
  return pairs;
}

std::int64_t plainShared(const Rows& a, const Rows& b, const std::vector<int>& sample) {
  const auto pa = plainPairs(a, sample);
  const auto pb = plainPairs(b, sample);
  std::int64_t shared = 0;
  for (const auto& pair : pa) shared += pb.count(pair) ? 1 : 0;
  return shared;
}

int plainChoice(const std::vector<Rows>& candidates, const std::vector<int>& sample) {
  int best = 0;
  std::int64_t bestSum = -1;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::int64_t sum = 0;
    for (std::size_t j = 0; j < candidates.size(); ++j) {
      if (j != i) sum += plainShared(candidates[i], candidates[j], sample);
    }
    if (sum > bestSum) {
      bestSum = sum;
      best = static_cast<int>(i);
    }
  }
  return best;
}

std::vector<std::int32_t> plainSupport(const std::vector<Rows>& candidates, int chosen) {
  std::vector<std::vector<std::set<Residue>>> columns;
  for (const Rows& rows : candidates) columns.push_back(plainColumns(rows));
  std::vector<std::int32_t> support;
  for (const std::set<Residue>& column : columns[static_cast<std::size_t>(chosen)]) {
    std::int32_t held = 0;
    for (const auto& other : columns) held += std::count(other.begin(), other.end(), column) > 0;
    support.push_back(held);
  }
  return support;
}

// A random alignment of `sequences`: gaps dropped in at random, all-gap columns removed, so that
// different draws align the same residues in different ways.
Rows randomAlignment(const std::vector<std::string>& sequences, std::mt19937& random) {
  std::size_t longest = 0;
  for (const std::string& q : sequences) longest = std::max(longest, q.size());
  const std::size_t width = longest + random() % 4;
  Rows rows;
  for (const std::string& q : sequences) {
    std::vector<bool> letterAt(width, false);
    std::vector<std::size_t> places(width);
    for (std::size_t c = 0; c < width; ++c) places[c] = c;
    std::shuffle(places.begin(), places.end(), random);
    for (std::size_t k = 0; k < q.size(); ++k) letterAt[places[k]] = true;
    std::string row;
    std::size_t next = 0;
    for (std::size_t c = 0; c < width; ++c) row += letterAt[c] ? q[next++] : '-';
    rows.push_back(row);
  }
  for (std::size_t c = width; c-- > 0;) {
    bool allGaps = true;
    for (const std::string& row : rows) allGaps = allGaps && row[c] == '-';
    if (allGaps) {
      for (std::string& row : rows) row.erase(c, 1);
    }
  }
  return rows;
}

// A few variants of one alignment: some candidates repeat others, as ranks often agree.
std::vector<Rows> randomCandidates(std::mt19937& random, std::size_t count) {
  std::vector<std::string> sequences(2 + random() % 6);
  for (std::string& q : sequences) q.assign(random() % 7, 'A');
  sequences[0] += 'C';  // at least one residue
  std::vector<Rows> candidates;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && random() % 3 == 0) {
      candidates.push_back(candidates[random() % i]);
    } else {
      candidates.push_back(randomAlignment(sequences, random));
    }
  }
  return candidates;
}

TEST(CandidateChoice, SharedPairsChoiceAndSupportMatchThePlainForms) {
  std::mt19937 random(17);
  for (int trial = 0; trial < 400; ++trial) {
    const std::vector<Rows> rows = randomCandidates(random, 1 + random() % 5);
    std::vector<int> lengths;
    for (const std::string& row : rows[0]) {
      lengths.push_back(static_cast<int>(std::count_if(row.begin(), row.end(), [](char c) { return c != '-'; })));
    }
    // Every row, or a sample of them when the budget is small.
    const std::int64_t budget = trial % 2 == 0 ? kSampleResidues : 1 + trial % 9;
    const std::vector<int> sample = sampledRows(lengths, budget);
    std::vector<CandidateSummary> summaries;
    for (const Rows& r : rows) summaries.push_back(summarize(r, static_cast<int>(r.size()), sample));
    SCOPED_TRACE("trial " + std::to_string(trial));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (std::size_t j = 0; j < rows.size(); ++j) {
        ASSERT_EQ(sharedPairs(summaries[i].columns, summaries[j].columns),
                  plainShared(rows[i], rows[j], sample));
      }
    }
    const int chosen = chooseCandidate(summaries);
    ASSERT_EQ(chosen, plainChoice(rows, sample));
    ASSERT_EQ(columnSupport(summaries, chosen), plainSupport(rows, chosen));
  }
}

TEST(CandidateChoice, TheMajorityAlignmentIsChosenAndTiesKeepTheLowerIndex) {
  const Rows shifted = {"ACGT-", "-ACGT"};
  const Rows straight = {"ACGT", "ACGT"};
  const Rows other = {"AC-GT", "ACG-T"};
  struct Case {
    std::vector<Rows> candidates;
    int chosen;
    std::vector<std::int32_t> support;
  };
  const Case cases[] = {
      {{straight}, 0, {1, 1, 1, 1}},
      // Two candidates always agree equally with each other: the first stays.
      {{shifted, straight}, 0, {1, 1, 1, 1, 1}},
      {{shifted, straight, straight}, 1, {2, 2, 2, 2}},
      {{straight, shifted, shifted}, 1, {2, 2, 2, 2, 2}},
      // `other` shares A, C and T with `straight`, nothing with `shifted`.
      {{shifted, other, straight}, 1, {2, 2, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<CandidateSummary> summaries;
    for (const Rows& r : c.candidates) summaries.push_back(summarize(r, 2, {0, 1}));
    const int chosen = chooseCandidate(summaries);
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(columnSupport(summaries, chosen), c.support);
  }
}

TEST(CandidateChoice, SampleKeepsEveryKthRowWithinTheBudget) {
  struct Case {
    std::vector<int> lengths;
    std::int64_t budget;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {{5, 5, 5, 5}, 20, {0, 1, 2, 3}},
      {{5, 5, 5, 5}, 19, {0, 2}},
      {{5, 5, 5, 5, 5}, 10, {0, 3}},
      // A single row over the budget is all the sample can hold.
      {{50, 1, 1}, 10, {0}},
      {{}, 10, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(sampledRows(c.lengths, c.budget), c.rows);
}

// The consensus row after the alignment rows is not an alignment row.
TEST(CandidateChoice, SummaryLooksAtTheAlignmentRowsOnly) {
  const CandidateSummary withConsensus = summarize({"AC-", "-CA", "..*"}, 2, {0, 1});
  const CandidateSummary without = summarize({"AC-", "-CA"}, 2, {0, 1});
  EXPECT_EQ(withConsensus.columns, without.columns);
  EXPECT_EQ(withConsensus.fingerprints, without.fingerprints);
  EXPECT_EQ(without.columns, (std::vector<std::int32_t>{0, 1, 1, 2}));
  EXPECT_EQ(without.fingerprints[1], residueMix(0, 1) + residueMix(1, 0));
}

}  // namespace
}  // namespace zorvi
