// Rows held compact (letters and their columns) against the same rows laid out: the accurate
// start that builds them without laying them out, and the scoring that reads them.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "align/population.h"
#include "align/profile/anchored_alignment.h"
#include "run/compact_rows.h"
#include "run/run_state.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

void expectSameRows(const CompactRows& got, const CompactRows& want) {
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.letters, want.letters);
  EXPECT_EQ(got.columns, want.columns);
}

// A family of `n` members drawn from one root: point changes, insertions and deletions, the
// root's W letters (the backbone) never touched. With `dashes`, some members hold '-' bytes, and
// with `empties` some are empty. With `dna` the letters are bases and the backbone letter is T.
std::vector<std::string> family(std::mt19937& rng, int n, bool dashes, bool empties,
                                bool dna = false) {
  const std::string letters = dna ? "ACG" : "ACDEFGHIKLMNPQRSTVY";
  const char mark = dna ? 'T' : 'W';
  std::string root;
  const int length = 10 + static_cast<int>(rng() % 40);
  for (int c = 0; c < length; ++c) root += c % 13 == 6 ? mark : letters[rng() % letters.size()];
  std::vector<std::string> members;
  for (int i = 0; i < n; ++i) {
    std::string q;
    for (const char c : root) {
      const unsigned roll = rng() % 100;
      if (c != mark && roll < 8) continue;  // deleted
      if (c != mark && roll < 20) {
        q += letters[rng() % letters.size()];
      } else {
        q += c;
      }
      if (rng() % 100 < 6) {
        for (unsigned k = rng() % 4 + 1; k-- > 0;) q += letters[rng() % letters.size()];
      }
      if (dashes && rng() % 100 < 3) q += '-';
    }
    if (empties && i % 7 == 3) q.clear();
    members.push_back(q);
  }
  return members;
}

// The form built from the joins' column maps against the laid-out rows of the same alignment,
// on families that pack their sparse columns and families that do not, with and without
// anchors, on one thread and several, protein and DNA (whose end gaps the guide-tree path
// scales).
TEST(CompactStart, MatchesTheLaidOutRows) {
  std::mt19937 rng(41);
  for (int trial = 0; trial < 48; ++trial) {
    const int n = 2 + static_cast<int>(rng() % 40);
    const bool dashes = trial % 5 == 1;
    const bool empties = trial % 5 == 2;
    const bool dna = trial % 7 == 6;
    const std::vector<std::string> members = family(rng, n, dashes, empties, dna);
    profile::AccurateSettings settings =
        profile::defaultSettings(dna ? Alphabet::kDna : Alphabet::kProtein);
    // Only the path that never lays the rows out.
    settings.realignLimit = 0;
    settings.refineLimit = 0;
    settings.library.maxSequences = 0;
    settings.sparseFrom = trial % 2 == 0 ? 0 : 1000000;
    settings.threads = trial % 3 == 0 ? 3 : 1;
    if (trial % 4 == 3) settings.anchors = profile::Anchors::kNone;
    const std::string backbone = trial % 6 == 5 ? "" : dna ? "TT" : "WW";
    SCOPED_TRACE("trial " + std::to_string(trial));
    expectSameRows(profile::anchoredCompactAlignment(members, backbone, settings),
                   compactRows(profile::anchoredAlignment(members, backbone, settings)));
  }
}

// Where the library, the second pass or the refinement runs, the rows are laid out first and
// then made compact: the same rows either way.
TEST(CompactStart, LaysOutFirstWhereLaterPassesRun) {
  std::mt19937 rng(43);
  for (const int n : {1, 3, 12, 60, 250}) {
    const std::vector<std::string> members = family(rng, n, false, false);
    const profile::AccurateSettings settings = profile::defaultSettings(Alphabet::kProtein);
    SCOPED_TRACE("members " + std::to_string(n));
    expectSameRows(profile::anchoredCompactAlignment(members, "WW", settings),
                   compactRows(profile::anchoredAlignment(members, "WW", settings)));
  }
  expectSameRows(profile::anchoredCompactAlignment({}, "", profile::AccurateSettings{}),
                 CompactRows{});
}

struct Scores {
  float F1, F2, F3, F4, F5;
  std::vector<std::int64_t> gaps;
  std::string consensus;
};

Scores scoresNow() {
  const RunState& s = state();
  const auto width = static_cast<std::ptrdiff_t>(s.max_MSA);
  const std::vector<std::int64_t> gaps(s.Gaps.begin(), s.Gaps.begin() + width);
  return {s.F1, s.F2, s.F3, s.F4, s.F5, gaps, s.aChromo[static_cast<std::size_t>(s.TOTAL)]};
}

// Random rows: gap-heavy or gap-light, some columns all gaps, some identical, few or many
// letters, and enough rows for the scoring's many-row tallies.
std::vector<std::string> randomRows(std::mt19937& rng, int total, std::size_t width) {
  const int gapPercent = static_cast<int>(rng() % 100);
  const int alphabet = 1 + static_cast<int>(rng() % 20);
  std::vector<std::string> rows(static_cast<std::size_t>(total), std::string(width, '-'));
  for (std::size_t c = 0; c < width; ++c) {
    const unsigned kind = rng() % 10;
    for (std::string& row : rows) {
      if (kind == 0) continue;  // all gaps
      if (kind == 1) {
        row[c] = 'K';  // identical
      } else if (static_cast<int>(rng() % 100) >= gapPercent) {
        row[c] = static_cast<char>('A' + rng() % alphabet);
      }
    }
  }
  return rows;
}

// F1 to F5, the gap counts and the consensus row from compact rows against the laid-out rows.
TEST(CompactScoring, MatchesTheLaidOutRows) {
  resetState();
  Population pop(1);  // built on an empty run state, it scores whatever the state holds later
  std::mt19937 rng(47);
  for (int trial = 0; trial < 60; ++trial) {
    const int total = std::vector<int>{1, 2, 3, 9, 40, 300}[trial % 6];
    const std::size_t width = rng() % 200;
    const std::vector<std::string> rows = randomRows(rng, total, width);
    testing::setAlignment(rows, "");
    state().threads = trial % 2 == 0 ? 4 : 1;
    pop.evaluatePopulation(0);
    const Scores laid = scoresNow();

    resetState();
    RunState& s = state();
    s.threads = trial % 2 == 0 ? 4 : 1;
    s.TOTAL = total;
    s.rowsCompact = true;
    s.compact = compactRows(rows);
    s.max_MSA = s.compact.width;
    s.aChromo.assign(static_cast<std::size_t>(total) + 1, std::string());
    pop.evaluatePopulation(0);
    const Scores compact = scoresNow();
    SCOPED_TRACE("trial " + std::to_string(trial));
    EXPECT_EQ(compact.F1, laid.F1);
    EXPECT_EQ(compact.F2, laid.F2);
    EXPECT_EQ(compact.F3, laid.F3);
    EXPECT_EQ(compact.F4, laid.F4);
    EXPECT_EQ(compact.F5, laid.F5);
    EXPECT_EQ(compact.gaps, laid.gaps);
    EXPECT_EQ(compact.consensus, laid.consensus);
  }
}

// The accurate start asked for compact rows holds the rows it would lay out, in the run state's
// compact form, with aChromo left to the consensus row.
TEST(CompactStart, FillsTheRunState) {
  const std::vector<std::string> sequences = {"GATTACA", "GTAC", "CATTAC", "GATTTACCA", ""};
  std::vector<std::string> laid;
  for (const bool compact : {false, true}) {
    resetState();
    RunState& s = state();
    s.TOTAL = static_cast<int>(sequences.size());
    s.seq = sequences;
    s.lcs = "TAC";
    s.LLCS = 3;
    Population pop(Population::Accurate{compact});
    ASSERT_EQ(s.aChromo.size(), sequences.size() + 1);
    EXPECT_EQ(s.rowsCompact, compact);
    EXPECT_EQ(s.seq, sequences);
    if (!compact) {
      laid.assign(s.aChromo.begin(), s.aChromo.end() - 1);
      continue;
    }
    EXPECT_EQ(s.max_MSA, static_cast<std::int64_t>(laid[0].size()));
    for (std::size_t r = 0; r < sequences.size(); ++r) {
      EXPECT_TRUE(s.aChromo[r].empty());
      EXPECT_EQ(layOutRow(s.compact, r), laid[r]) << "row " << r;
    }
  }
}

}  // namespace
}  // namespace zorvi
