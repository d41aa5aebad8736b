// The LCS stage: progressive reduction of all sequences to one backbone on each rank.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lcs/lcs_limit.h"
#include "lcs/plcs.h"
#include "reference/lcs_reference.h"
#include "run/run_state.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

class LcsStageRun : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::testScratchDirectory("lcs-"); }
  void TearDown() override { resetState(); }

  // Writes `content` as the input file of a fresh run state with `total` sequences and runs
  // the stage on rank `rank`; returns what it printed.
  std::string runStage(const std::string& content, int total, int rank, LcsStage& result) {
    resetState();
    state().file_seq = dir_ + "/input" + std::to_string(files_++) + ".fa";
    testing::writeFile(state().file_seq, content);
    state().TOTAL = total;
    state().my_id = rank;
    CaptureStdout();
    result = LCSi();
    return GetCapturedStdout();
  }

  // The same, for sequences written one to a line under made-up headers.
  std::string runStage(const std::vector<std::string>& sequences, int rank, LcsStage& result) {
    std::string content;
    for (std::size_t k = 0; k < sequences.size(); ++k) {
      content += ">s" + std::to_string(k) + "\n" + sequences[k] + "\n";
    }
    return runStage(content, static_cast<int>(sequences.size()), rank, result);
  }

  std::string dir_;
  int files_ = 0;
};

// The sequences as the reader hands them on: a '-' of the input is a gap, not a residue.
std::vector<std::string> withoutGaps(std::vector<std::string> sequences) {
  for (std::string& q : sequences) std::erase(q, '-');
  return sequences;
}

// After a completed stage: the backbone and its length, the sequences kept as read, and the
// work arrays gone.
void expectStageDone(const std::string& printed, LcsStage result,
                     const std::vector<std::string>& asRead, const std::string& backbone,
                     const std::string& what) {
  const RunState& s = state();
  EXPECT_EQ(result, LcsStage::kDone) << what;
  EXPECT_EQ(printed, "") << what;
  EXPECT_EQ(s.lcs, backbone) << what;
  EXPECT_EQ(s.LLCS, static_cast<std::int64_t>(backbone.size())) << what;
  EXPECT_EQ(s.seq, asRead) << what << ": seq holds the sequences as read";
  EXPECT_TRUE(s.sequences.empty()) << what << ": sequences is released";
  EXPECT_TRUE(s.alcs.empty()) << what << ": alcs is released";
  EXPECT_FALSE(s.inputUnreadable) << what;
}

struct BackboneCase {
  std::vector<std::string> sequences;
  std::vector<std::string> backboneOfRank;  // entry r: the backbone on rank r
};

TEST_F(LcsStageRun, DerivesTheBackboneOfEachRank) {
  const std::vector<BackboneCase> cases = {
      {{"AB", "BA"}, {"A", "B", "A", "B", "A"}},
      // Rank 0 keeps 'A' and 'B' after the first pass and loses both; rank 3 starts from entry
      // 0 and then 1, rank 4 from entry 1 and then 0.
      {{"AB", "BA", "B"}, {"", "B", "B", "", "B", "B"}},
      {{"ACGTTGCA", "ACTTGA", "AGTTCA"}, {"ATTA", "ATTA", "ATTA", "ATTA"}},
      {{"AAAA", "CCCC", "ACAC"}, {"", "", "", ""}},
      // A '-' of the input is dropped by the reader: the backbone never holds one.
      {{"A-C", "AC"}, {"AC", "AC", "AC"}},
      {{"A-", "C"}, {"", "", ""}},
      {{"AC", "", "AC"}, {"", "", "", ""}},
      {{"GATTACA", "TACGA"}, {"TACA", "TACA"}},
      {{"ACGT", "ACGT", "ACGT", "ACGT"}, {"ACGT", "ACGT", "ACGT", "ACGT", "ACGT"}},
  };
  for (const BackboneCase& c : cases) {
    for (std::size_t rank = 0; rank < c.backboneOfRank.size(); ++rank) {
      std::string what;
      for (const std::string& q : c.sequences) what += "'" + q + "' ";
      what += "on rank " + std::to_string(rank);
      LcsStage result{};
      const std::string printed = runStage(c.sequences, static_cast<int>(rank), result);
      expectStageDone(printed, result, withoutGaps(c.sequences), c.backboneOfRank[rank], what);
      EXPECT_EQ(c.backboneOfRank[rank],
                testing::referenceBackbone(withoutGaps(c.sequences), static_cast<int>(rank)).lcs)
          << what << ": the reference agrees";
    }
  }
}

// Repeated strings take a shortcut (equal strings are their own LCS), and so does a string that
// has become empty in input without '-'; both must leave every rank the reference's backbone.
TEST_F(LcsStageRun, RepeatedAndEmptiedStringsGiveTheReferenceBackbone) {
  const std::vector<std::vector<std::string>> families = {
      {"AB", "AB", "BA"},
      {"A-C", "A-C", "AC", "A-C"},
      {"ACGT", "ACGA", "ACGT", "ACGA", "TTTT"},
      {"GATTACA", "GATTACA", "CCC", "GATTACA"},
      {"-", "-", "A"},
      {"A-", "", "-A", "A-"},
  };
  for (const std::vector<std::string>& family : families) {
    for (int rank = 0; rank <= static_cast<int>(family.size()) + 1; ++rank) {
      std::string what;
      for (const std::string& q : family) what += "'" + q + "' ";
      what += "on rank " + std::to_string(rank);
      LcsStage result{};
      const std::string printed = runStage(family, rank, result);
      const std::vector<std::string> read = withoutGaps(family);
      expectStageDone(printed, result, read, testing::referenceBackbone(read, rank).lcs, what);
    }
  }
}

TEST_F(LcsStageRun, KeepsTheSequencesAsReadAndTheOtherTables) {
  LcsStage result{};
  const std::string printed =
      runStage(">first one\nacgt\nTTGG\n>second\nac\n\nGTG\n>third\nCGT\n", 3, 1, result);
  expectStageDone(printed, result, {"ACGTTTGG", "ACGTG", "CGT"},
                  testing::referenceBackbone({"ACGTTTGG", "ACGTG", "CGT"}, 1).lcs,
                  "three sequences");
  EXPECT_EQ(state().seqnam, (std::vector<std::string>{">first ", ">second", ">third "}));
  EXPECT_EQ(state().seqlen, (std::vector<int>{8, 5, 3}));
  EXPECT_EQ(state().avg_len, 16.0f / 3.0f);
}

// Random FASTA input and the sequences the reader makes of it.
struct RandomInput {
  std::string content;
  std::vector<std::string> sequences;
};

RandomInput randomInput(std::mt19937& random, const std::string& alphabet, int count,
                        std::size_t maxLength) {
  RandomInput input;
  for (int k = 0; k < count; ++k) {
    input.content += ">s" + std::to_string(k) + " random\n";
    const std::size_t length = random() % (maxLength + 1);
    std::string residues;
    for (std::size_t i = 0; i < length; ++i) residues += alphabet[random() % alphabet.size()];
    // Lines of random widths, some of them empty.
    for (std::size_t at = 0; at < residues.size();) {
      const std::size_t width = random() % 70;
      input.content += residues.substr(at, width) + "\n";
      at += width;
    }
    for (char& ch : residues) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    std::erase(residues, '-');
    input.sequences.push_back(residues);
  }
  return input;
}

TEST_F(LcsStageRun, MatchesTheReferenceOnRandomInputsForEveryRank) {
  std::mt19937 random(4242);
  const std::vector<std::string> alphabets = {
      "ACGT", "acgtACGT", "AC", "ACGT-", "A-", "ACDEFGHIKLMNPQRSTVWY", "A\x80\xff-*"};
  for (int round = 0; round < 120; ++round) {
    const std::string& alphabet = alphabets[round % alphabets.size()];
    const int count = 2 + static_cast<int>(random() % 5);
    const std::size_t maxLength = round % 4 == 0 ? 300 : 130;
    const RandomInput input = randomInput(random, alphabet, count, maxLength);
    for (int rank = 0; rank <= count + 1; ++rank) {
      LcsStage result{};
      const std::string printed = runStage(input.content, count, rank, result);
      const std::string want = testing::referenceBackbone(input.sequences, rank).lcs;
      const std::string what = "round " + std::to_string(round) + ", rank " + std::to_string(rank) +
                               ", file " + state().file_seq;
      expectStageDone(printed, result, input.sequences, want, what);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Families long enough that their passes run on threads, with several threads holding pairs at
// once; related members make later passes repeat strings. Every thread count gives the
// reference's backbone on every rank.
TEST_F(LcsStageRun, ThreadedPassesMatchTheReferenceForEveryThreadCount) {
  std::mt19937 random(777);
  const auto over = [&](const std::string& alphabet, std::size_t length) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += alphabet[random() % alphabet.size()];
    return s;
  };
  struct Family {
    const char* name;
    std::vector<std::string> sequences;
  };
  std::vector<Family> families;
  {
    Family unrelated{"unrelated DNA", {}};
    for (int k = 0; k < 7; ++k) unrelated.sequences.push_back(over("ACGT", 600 + random() % 1400));
    families.push_back(unrelated);
    Family related{"related protein", {}};
    const std::string ancestor = over("ACDEFGHIKLMNPQRSTVWY", 1500);
    for (int k = 0; k < 8; ++k) {
      std::string copy;
      for (char ch : ancestor) {
        if (random() % 40 == 0) continue;  // a deletion now and then
        copy += random() % 30 == 0 ? 'W' : ch;
      }
      related.sequences.push_back(copy);
    }
    related.sequences.push_back(related.sequences[2]);
    families.push_back(related);
    Family dashes{"with dashes", {}};
    for (int k = 0; k < 6; ++k) dashes.sequences.push_back(over("AC-", 900 + random() % 900));
    families.push_back(dashes);
    Family equal{"all equal", std::vector<std::string>(6, over("ACGT", 3000))};
    families.push_back(equal);
  }
  for (const Family& family : families) {
    // A '-' of the input is read as a gap, so the reference works on the sequences without.
    const std::vector<std::string> asRead = withoutGaps(family.sequences);
    for (int rank : {0, 1, 4}) {
      const std::string want = testing::referenceBackbone(asRead, rank).lcs;
      for (int threads : {1, 2, 3}) {
        std::string content;
        for (std::size_t k = 0; k < family.sequences.size(); ++k) {
          content += ">s" + std::to_string(k) + "\n" + family.sequences[k] + "\n";
        }
        resetState();
        state().file_seq = dir_ + "/family" + std::to_string(files_++) + ".fa";
        testing::writeFile(state().file_seq, content);
        state().TOTAL = static_cast<int>(family.sequences.size());
        state().my_id = rank;
        state().threads = threads;
        CaptureStdout();
        const LcsStage result = LCSi();
        const std::string printed = GetCapturedStdout();
        expectStageDone(printed, result, asRead, want,
                        std::string(family.name) + ", rank " + std::to_string(rank) + ", " +
                            std::to_string(threads) + " threads");
      }
    }
  }
}

TEST_F(LcsStageRun, ReportsAnUnreadableInputAndReleasesTheWorkArrays) {
  for (int rank : {0, 1}) {
    resetState();
    state().file_seq = dir_ + "/missing.fa";
    state().TOTAL = 2;
    state().my_id = rank;
    CaptureStdout();
    const LcsStage result = LCSi();
    EXPECT_EQ(GetCapturedStdout(), "ERROR OPENING FILE: " + dir_ + "/missing.fa\n")
        << "every rank that reads says so, rank " << rank;
    EXPECT_EQ(result, LcsStage::kUnreadable);
    EXPECT_TRUE(state().inputUnreadable);
    EXPECT_TRUE(state().sequences.empty());
    EXPECT_TRUE(state().alcs.empty());
    EXPECT_EQ(state().lcs, "");
    EXPECT_EQ(state().LLCS, 0);
  }
}

struct CellsCase {
  std::vector<int> lengths;
  std::uint64_t dashes;
  std::uint64_t cells;
};

TEST(LcsLimit, BoundsTheLargestPairByTheTwoLongestLengthsAndTheDashes) {
  constexpr std::uint64_t kMax = UINT64_MAX;
  const std::uint64_t intMax = INT_MAX;
  const std::vector<CellsCase> cases = {
      {{}, 0, 0},
      {{7}, 0, 0},
      {{7}, 2, 9 * 2},
      {{3, 4, 4}, 0, 16},
      {{10, 2, 7}, 0, 70},
      {{2, 10, 7}, 0, 70},
      {{7, 2, 10}, 0, 70},
      {{10, 2, 7}, 3, 13 * 10},
      {{0, 0}, 0, 0},
      {{0, 5}, 0, 0},
      {{0, 5}, 1, 6},
      {{-1, 5, 3}, 0, 15},
      {{262144, 131072}, 0, kMaxLcsCells},
      {{262144, 131073}, 0, kMaxLcsCells + 262144},
      {{262143, 131072}, 1, kMaxLcsCells + 262144},
      {{INT_MAX, INT_MAX}, 0, intMax * intMax},
      {{INT_MAX, INT_MAX}, std::uint64_t{1} << 33, kMax},  // the product would overflow
      {{1, 1}, std::uint64_t{1} << 32, kMax},
      {{0, 0}, std::uint64_t{1} << 32, kMax},
      {{0, 0},
       (std::uint64_t{1} << 32) - 1,
       ((std::uint64_t{1} << 32) - 1) * ((std::uint64_t{1} << 32) - 1)},  // just fits
  };
  for (const CellsCase& c : cases) {
    std::string what;
    for (int l : c.lengths) what += std::to_string(l) + " ";
    what += "with " + std::to_string(c.dashes) + " dashes";
    EXPECT_EQ(largestPairCells(c.lengths, c.dashes), c.cells) << what;
  }
}

TEST(LcsLimit, IsAnUpperBoundOnEveryPairTheReductionMeets) {
  // Derived strings keep the input's own '-' opposite inserted gaps, so they can grow beyond
  // their sources; the bound must still cover them.
  std::mt19937 random(5150);
  const std::vector<std::string> alphabets = {"A-", "AB-", "-", "ACGT-", "AB"};
  for (int round = 0; round < 4000; ++round) {
    const std::string& alphabet = alphabets[round % alphabets.size()];
    const std::size_t count = 2 + random() % 5;
    std::vector<std::string> sequences(count);
    std::vector<int> lengths;
    std::uint64_t dashes = 0;
    for (std::string& q : sequences) {
      const std::size_t length = random() % 9;
      for (std::size_t i = 0; i < length; ++i) q += alphabet[random() % alphabet.size()];
      lengths.push_back(static_cast<int>(q.size()));
      for (char ch : q) dashes += ch == '-' ? 1 : 0;
    }
    const int rank = static_cast<int>(random() % 8);
    const std::uint64_t met = testing::referenceBackbone(sequences, rank).largestPairCells;
    ASSERT_LE(met, largestPairCells(lengths, dashes)) << "round " << round << ", rank " << rank;
  }
}

TEST_F(LcsStageRun, RefusesInputBeyondTheTableLimitOnEveryRank) {
  struct TooLarge {
    const char* what;
    std::vector<std::string> sequences;
  };
  // 262144 x 131072 cells is exactly the limit.
  const std::vector<TooLarge> cases = {
      {"longest pair one row over", {std::string(262144, 'A'), std::string(131073, 'C'), "A"}},
      {"a dropped dash changes nothing",
       {std::string(262144, 'A'), "C-" + std::string(131072, 'C')}},
  };
  for (const TooLarge& c : cases) {
    for (int rank : {0, 1}) {
      LcsStage result{};
      const std::string printed = runStage(c.sequences, rank, result);
      EXPECT_EQ(result, LcsStage::kTooLarge) << c.what << ", rank " << rank;
      EXPECT_EQ(printed, rank == 0 ? lcsLimitMessage() + "\n" : "") << c.what << ", rank " << rank;
      EXPECT_TRUE(state().sequences.empty()) << c.what;
      EXPECT_TRUE(state().alcs.empty()) << c.what;
      EXPECT_EQ(state().LLCS, 0) << c.what;
    }
  }
}

}  // namespace
}  // namespace zorvi
