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

int plainChoice(const std::vector<Rows>& candidates, const std::vector<double>& objectives,
                const std::vector<int>& sample) {
  const std::size_t n = candidates.size();
  std::vector<std::int64_t> agreement(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (j != i) agreement[i] += plainShared(candidates[i], candidates[j], sample);
    }
  }
  // Sorted by place, then objective (greater first), then index.
  std::vector<std::tuple<std::size_t, double, std::size_t>> order;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t place = 0;
    for (std::size_t j = 0; j < n; ++j) {
      place += (objectives[j] > objectives[i]) + (agreement[j] > agreement[i]);
    }
    order.emplace_back(place, -objectives[i], i);
  }
  return static_cast<int>(std::get<2>(*std::min_element(order.begin(), order.end())));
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

// One pair of rows as a pairwise alignment: their common gap columns dropped, then each run of
// gaps of one row inside its first and last letter costs open + extend x length.
double plainPairScore(const std::string& a, const std::string& b, const SubstitutionMatrix& m,
                      ObjectiveGaps gaps) {
  std::string x, y;
  for (std::size_t c = 0; c < a.size(); ++c) {
    if (a[c] != '-' || b[c] != '-') {
      x += a[c];
      y += b[c];
    }
  }
  double score = 0;
  for (std::size_t c = 0; c < x.size(); ++c) {
    if (x[c] != '-' && y[c] != '-') score += m(x[c], y[c]);
  }
  for (const auto& [gapped, other] : {std::pair{x, y}, std::pair{y, x}}) {
    const std::size_t first = gapped.find_first_not_of('-');
    const std::size_t last = gapped.find_last_not_of('-');
    if (first == std::string::npos) continue;
    for (std::size_t c = first; c <= last; ++c) {
      if (gapped[c] != '-') continue;
      std::size_t end = c;
      while (end <= last && gapped[end] == '-') ++end;
      score -= gaps.open + gaps.extend * static_cast<double>(end - c);
      c = end - 1;
    }
  }
  return score;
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
      lengths.push_back(
          static_cast<int>(std::count_if(row.begin(), row.end(), [](char c) { return c != '-'; })));
    }
    // Every row, or a sample of them when the budget is small.
    const std::int64_t budget = trial % 2 == 0 ? kSampleResidues : 1 + trial % 9;
    const std::vector<int> sample = sampledRows(lengths, budget);
    std::vector<CandidateSummary> summaries;
    std::vector<double> objectives;
    for (const Rows& r : rows) {
      summaries.push_back(summarize(r, static_cast<int>(r.size()), sample));
      // Few values, so that equal objectives and equal places occur.
      objectives.push_back(static_cast<double>(random() % 3));
      summaries.back().objective = objectives.back();
    }
    SCOPED_TRACE("trial " + std::to_string(trial));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (std::size_t j = 0; j < rows.size(); ++j) {
        ASSERT_EQ(sharedPairs(summaries[i].columns, summaries[j].columns),
                  plainShared(rows[i], rows[j], sample));
      }
    }
    const int chosen = chooseCandidate(summaries);
    ASSERT_EQ(chosen, plainChoice(rows, objectives, sample));
    ASSERT_EQ(columnSupport(summaries, chosen), plainSupport(rows, chosen));
  }
}

TEST(CandidateChoice, PairObjectiveMatchesThePairwiseAlignmentsScoredPlainly) {
  std::mt19937 random(5);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  for (int trial = 0; trial < 300; ++trial) {
    const Alphabet alphabet = trial % 3 == 0 ? Alphabet::kDna : Alphabet::kProtein;
    std::vector<std::string> sequences(2 + random() % 6);
    for (std::string& q : sequences) {
      for (std::size_t k = random() % 12; k > 0; --k) {
        q += alphabet == Alphabet::kDna ? "ACGT"[random() % 4] : letters[random() % letters.size()];
      }
    }
    sequences[0] += 'A';
    const Rows rows = randomAlignment(sequences, random);
    const SubstitutionMatrix matrix = SubstitutionMatrix::forAlphabet(alphabet);
    const ObjectiveGaps gaps = objectiveGaps(alphabet);
    const auto pairs = objectivePairs(static_cast<int>(rows.size()), trial % 2 == 0 ? 1000 : 4);
    double plain = 0;
    for (const auto& [r, q] : pairs) plain += plainPairScore(rows[r], rows[q], matrix, gaps);
    ASSERT_EQ(pairObjective(rows, pairs, matrix, gaps), plain) << "trial " << trial;
  }
}

TEST(CandidateChoice, ObjectivePairsAreAllPairsOrAFixedSampleOfDistinctRows) {
  EXPECT_EQ(objectivePairs(3, 10), (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}}));
  EXPECT_EQ(objectivePairs(3, 3).size(), 3u);
  EXPECT_TRUE(objectivePairs(1, 10).empty());
  const auto sample = objectivePairs(500, 1000);
  ASSERT_EQ(sample.size(), 1000u);
  EXPECT_EQ(sample, objectivePairs(500, 1000)) << "the same pairs on every rank";
  std::set<std::pair<int, int>> distinct;
  for (const auto& [r, q] : sample) {
    EXPECT_NE(r, q);
    EXPECT_GE(std::min(r, q), 0);
    EXPECT_LT(std::max(r, q), 500);
    distinct.insert({std::min(r, q), std::max(r, q)});
  }
  EXPECT_GT(distinct.size(), 900u) << "the sample should spread over the pairs";
}

// The places by objective and by agreement add up; equal places go to the greater objective.
TEST(CandidateChoice, PlacesByObjectiveAndAgreementAddUp) {
  const Rows shifted = {"ACGT-", "-ACGT"};
  const Rows straight = {"ACGT", "ACGT"};
  struct Case {
    std::vector<double> objectives;  // of shifted, straight, straight
    int chosen;
  };
  const Case cases[] = {
      // Agreement: shifted shares nothing, each straight shares 4 pairs with the other.
      {{0, 0, 0}, 1},    {{5, 0, 0}, 1},  // places 2, 1, 1
      {{9, 5, 5}, 1},                     // places 2, 1, 1
      {{5, 5, 6}, 2},                     // places 3, 1, 0
      {{-1, -3, -2}, 2},                  // places 2, 2, 1
  };
  for (const Case& c : cases) {
    std::vector<CandidateSummary> summaries;
    for (const Rows& r : {shifted, straight, straight})
      summaries.push_back(summarize(r, 2, {0, 1}));
    for (std::size_t i = 0; i < 3; ++i) summaries[i].objective = c.objectives[i];
    EXPECT_EQ(chooseCandidate(summaries), c.chosen);
  }
  // Two candidates: the agreement is the same for both, the objective decides.
  std::vector<CandidateSummary> two = {summarize(shifted, 2, {0, 1}),
                                       summarize(straight, 2, {0, 1})};
  two[0].objective = 3;
  EXPECT_EQ(chooseCandidate(two), 0);
  two[1].objective = 4;
  EXPECT_EQ(chooseCandidate(two), 1);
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

// The last candidate stands for a consensus of the others: it is taken when it places first, or
// when it shares the first place and agrees with the rest more than every candidate there.
TEST(CandidateChoice, TheLastIsTakenOnAnEqualPlaceOnlyWithMoreAgreement) {
  const Rows straight = {"ACGT", "ACGT"};  // aligns A, C, G and T
  const Rows noG = {"AC-GT", "ACG-T"};     // A, C, T: 3 pairs shared with straight
  const Rows noT = {"ACGT-", "ACG-T"};     // A, C, G: 3 with straight, 2 with noG
  const Rows shifted = {"ACGT-", "-ACGT"};  // shares nothing
  struct Case {
    std::vector<Rows> candidates;    // the last one is the consensus
    std::vector<double> objectives;  // of each
    bool taken;
  };
  // Agreement of {noG, noT, straight}: 5, 5, 6.
  const Case cases[] = {
      {{noG, noT, straight}, {5, 0, 6}, true},   // first place alone
      {{noG, noT, straight}, {5, 0, 4}, true},   // places 1, 3, 1: more agreement than noG
      {{noG, noT, straight}, {5, 5, 4}, false},  // places 1, 1, 2
      {{noT, noG, straight}, {5, 0, 4}, true},   // the same in another order
      // A copy of a candidate agrees exactly as much as it: the candidate keeps its place.
      {{noG, straight, straight}, {0, 0, 0}, false},
      // noG and straight share the first place with the same agreement (3 each).
      {{shifted, noG, straight}, {0, 0, 0}, false},
      {{shifted, noG, straight}, {0, 0, 1}, true},
  };
  for (const Case& c : cases) {
    std::vector<CandidateSummary> summaries;
    for (std::size_t i = 0; i < c.candidates.size(); ++i) {
      summaries.push_back(summarize(c.candidates[i], 2, {0, 1}));
      summaries.back().objective = c.objectives[i];
    }
    EXPECT_EQ(lastIsChosen(summaries), c.taken)
        << "objectives " << ::testing::PrintToString(c.objectives);
    // Whatever chooseCandidate picks is taken, and it only ever widens that.
    if (chooseCandidate(summaries) == static_cast<int>(summaries.size()) - 1) {
      EXPECT_TRUE(lastIsChosen(summaries));
    }
  }
  EXPECT_FALSE(lastIsChosen({}));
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
