// The pairwise LCS of the engine against its plain twin and the worked examples.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lcs/plcs.h"
#include "lcs/random_strings.h"
#include "reference/lcs_reference.h"
#include "run/run_state.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

// One engine for a whole test, as the progressive LCS uses it for every pair of a run. The
// engine's constructor reads a file, so it gets a small one of two empty sequences.
class PairwiseLcs : public ::testing::Test {
 protected:
  void SetUp() override {
    resetState();
    const std::string dir = testing::testScratchDirectory("lcs-");
    state().file_seq = dir + "/pair.fa";
    testing::writeFile(state().file_seq, ">a\n>b\n");
    state().TOTAL = 2;
    engine_ = std::make_unique<plcs>();
  }
  void TearDown() override {
    engine_.reset();
    resetState();
  }

  // Aligns sequences[rowIndex] (table rows) with sequences[columnIndex] after storing them.
  void align(const std::string& rows, const std::string& columns, bool swapped = false) {
    const int rowIndex = swapped ? 1 : 0;
    state().sequences =
        swapped ? std::vector<std::string>{columns, rows} : std::vector<std::string>{rows, columns};
    engine_->initializeMatrix(rowIndex, 1 - rowIndex);
    engine_->getLCS(rowIndex, 1 - rowIndex);
  }

  // The engine's last result equals the reference for the same pair.
  ::testing::AssertionResult matchesReference(const std::string& a, const std::string& b) {
    const testing::ReferencePair want = testing::referencePairwise(a, b);
    if (engine_->alnRow1 != want.row1 || engine_->alnRow2 != want.row2 ||
        engine_->alnLength != want.length || state().lcs != want.lcs) {
      return ::testing::AssertionFailure()
             << "pair of lengths " << a.size() << " x " << b.size() << "\n  rows  '" << a
             << "'\n  cols  '" << b << "'\n  want  '" << want.row1 << "' / '" << want.row2
             << "' length " << want.length << " lcs '" << want.lcs << "'\n  got   '"
             << engine_->alnRow1 << "' / '" << engine_->alnRow2 << "' length " << engine_->alnLength
             << " lcs '" << state().lcs << "'";
    }
    return ::testing::AssertionSuccess();
  }

  std::unique_ptr<plcs> engine_;
};

struct PairCase {
  const char* a;
  const char* b;
  const char* row1;
  const char* row2;
  int length;
  const char* lcs;
};

// The worked examples; they also pin the reference down to the traceback rules.
const std::vector<PairCase>& workedPairs() {
  static const std::vector<PairCase> cases = {
      {"ACGT", "AGT", "ACGT", "A-GT", 4, "AGT"},
      {"AB", "BA", "-AB", "BA-", 3, "A"},  // the tie consumes a byte of the first string
      {"BA", "AB", "-BA", "AB-", 3, "B"},
      {"ABC", "CAB", "-ABC", "CAB-", 4, "AB"},
      {"GATTACA", "TACGA", "GATTAC-A", "---TACGA", 8, "TACA"},
      {"AA", "CC", "--AA", "CC--", 4, ""},
      {"ACGT", "ACGT", "ACGT", "ACGT", 4, "ACGT"},
      {"ABC", "", "ABC", "---", 3, ""},
      {"", "ABC", "---", "ABC", 3, ""},
      {"", "", "", "", 0, ""},
      {"A", "A", "A", "A", 1, "A"},
      {"A", "C", "-A", "C-", 2, ""},
      {"A-C", "AC", "A-C", "A-C", 3, "A-C"},  // an own '-' opposite an inserted gap counts
      {"A-", "C", "-A-", "C--", 3, "-"},
      {"-", "-", "-", "-", 1, "-"},
      {"-AB", "AB-", "-AB-", "-AB-", 4, "-AB-"},
  };
  return cases;
}

TEST_F(PairwiseLcs, ReferenceReproducesTheWorkedExamples) {
  for (const PairCase& c : workedPairs()) {
    const testing::ReferencePair got = testing::referencePairwise(c.a, c.b);
    EXPECT_EQ(got.row1, c.row1) << c.a << " / " << c.b;
    EXPECT_EQ(got.row2, c.row2) << c.a << " / " << c.b;
    EXPECT_EQ(got.length, c.length) << c.a << " / " << c.b;
    EXPECT_EQ(got.lcs, c.lcs) << c.a << " / " << c.b;
  }
  EXPECT_EQ(testing::referencePairwise("A-C", "AC").tableLcs, 2);
}

TEST_F(PairwiseLcs, EngineGivesTheRowsLengthAndLcsOfTheWorkedExamples) {
  for (const PairCase& c : workedPairs()) {
    for (bool swapped : {false, true}) {
      align(c.a, c.b, swapped);
      EXPECT_EQ(engine_->alnRow1, c.row1) << c.a << " / " << c.b << (swapped ? " swapped" : "");
      EXPECT_EQ(engine_->alnRow2, c.row2) << c.a << " / " << c.b << (swapped ? " swapped" : "");
      EXPECT_EQ(engine_->alnLength, c.length) << c.a << " / " << c.b;
      EXPECT_EQ(state().lcs, c.lcs) << c.a << " / " << c.b;
    }
  }
}

TEST_F(PairwiseLcs, TakesAnEmptyRowStringAsTheFirstPairOfAFreshEngine) {
  // An empty start string is a regular case of the progressive LCS (an empty sequence, or an
  // empty result of an earlier pass); the engine then has no table words at all.
  align("", "ABC");
  EXPECT_EQ(engine_->alnRow1, "---");
  EXPECT_EQ(engine_->alnRow2, "ABC");
  EXPECT_EQ(engine_->alnLength, 3);
  EXPECT_EQ(state().lcs, "");
}

TEST_F(PairwiseLcs, ReplacesTheWholeLcsAndBothRowsOfTheLastPair) {
  align("ACGTACGTAC", "ACGTACGTAC");
  state().lcs = "stale content that is longer than any result";
  align("AB", "BA");
  EXPECT_EQ(engine_->alnRow1, "-AB");
  EXPECT_EQ(engine_->alnRow2, "BA-");
  EXPECT_EQ(state().lcs, "A");
  align("", "");
  EXPECT_EQ(engine_->alnRow1, "");
  EXPECT_EQ(engine_->alnRow2, "");
  EXPECT_EQ(engine_->alnLength, 0);
  EXPECT_EQ(state().lcs, "");
}

using testing::Strings;

std::vector<std::string> alphabets() {
  std::string allBytes;
  for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
  std::string highBytes;
  for (int b = 0x80; b <= 0xFF; ++b) highBytes += static_cast<char>(b);
  return {
      "A", "AB", "ACGT", "ACGT-", "-A", "ACDEFGHIKLMNPQRSTVWY", highBytes + "A-", allBytes,
  };
}

TEST_F(PairwiseLcs, EngineMatchesTheReferenceAcrossWordBoundaries) {
  const std::vector<std::size_t> boundaries = {0,   1,   2,   63,  64,  65,  127, 128,
                                               129, 191, 192, 193, 255, 256, 257, 300};
  Strings strings(20240601);
  for (const std::string& alphabet : alphabets()) {
    for (std::size_t n : boundaries) {
      for (std::size_t m : boundaries) {
        const std::string a = strings.over(alphabet, n);
        const std::string b = strings.over(alphabet, m);
        align(a, b);
        ASSERT_TRUE(matchesReference(a, b));
      }
    }
  }
}

TEST_F(PairwiseLcs, EngineMatchesTheReferenceOnRandomPairs) {
  Strings strings(7);
  const std::vector<std::string> alphabet = alphabets();
  for (int round = 0; round < 3000; ++round) {
    const std::string& letters = alphabet[strings.below(alphabet.size())];
    // Independent strings, related strings (long diagonals), and strings made of long runs.
    const std::size_t kind = strings.below(3);
    const std::string a = kind == 2 ? strings.runs(letters, strings.below(301), 150)
                                    : strings.over(letters, strings.below(301));
    std::string b;
    if (kind == 0) {
      b = strings.over(letters, strings.below(301));
    } else if (kind == 1 || strings.below(2) == 0) {
      b = strings.mutated(a, letters, 1 + strings.below(20));
    } else {
      b = strings.runs(letters, strings.below(301), 150);
    }
    const bool swapped = strings.below(2) == 0;
    align(a, b, swapped);
    ASSERT_TRUE(matchesReference(a, b)) << "round " << round;
    if (a.find('-') == std::string::npos && b.find('-') == std::string::npos) {
      ASSERT_EQ(state().lcs.size(),
                static_cast<std::size_t>(testing::referencePairwise(a, b).tableLcs))
          << "round " << round;
    }
  }
}

TEST_F(PairwiseLcs, EngineMatchesTheReferenceWhenOneRowStringServesManyColumns) {
  // The progressive LCS pairs one start string with every other; the engine may keep what it
  // prepared for the start string, but must notice when the rows change, also to a string of
  // the same length that differs in one byte.
  Strings strings(99);
  const std::string a = strings.over("ACGT", 200);
  std::string nearlyA = a;
  nearlyA[137] = nearlyA[137] == 'A' ? 'C' : 'A';
  const std::vector<std::string> columns = {
      strings.over("ACGT", 300),      strings.over("ACGT", 50),  "",
      strings.mutated(a, "ACGT", 10), strings.over("ACGT", 299), a};
  for (const std::string& rows : {a, nearlyA, a, std::string(a.rbegin(), a.rend())}) {
    for (const std::string& b : columns) {
      align(rows, b);
      ASSERT_TRUE(matchesReference(rows, b));
    }
  }
}

TEST_F(PairwiseLcs, EngineMatchesTheReferenceOnLongPairs) {
  Strings strings(31337);
  struct LongCase {
    std::string a;
    std::string b;
  };
  const std::string dna = strings.over("ACGT", 2000);
  const std::string protein = strings.over("ACDEFGHIKLMNPQRSTVWY", 1800);
  const std::vector<LongCase> cases = {
      {dna, strings.over("ACGT", 1500)},
      {strings.over("ACGT", 1500), dna},
      {dna, strings.mutated(dna, "ACGT", 15).substr(0, 1500)},
      {strings.over("AB", 2000), strings.over("AB", 1500)},
      {protein, strings.mutated(protein, "ACDEFGHIKLMNPQRSTVWY", 8)},
      {std::string(2000, 'A'), std::string(1500, 'A')},
      {std::string(1500, 'A'), std::string(2000, 'A')},
      {std::string(1000, 'A') + std::string(1000, 'C'), std::string(1500, 'C') + "A"},
      {strings.over("ACGT-", 2048), strings.over("ACGT-", 1537)},
      {strings.runs("AC", 2000, 400), strings.runs("AC", 1500, 400)},
      {dna, ""},
  };
  for (const LongCase& c : cases) {
    align(c.a, c.b);
    ASSERT_TRUE(matchesReference(c.a, c.b));
  }
}

// The pairs of a pass: whole table or blocks of columns computed again during the traceback,
// the LCS must be the reference's. Budget 0 forces blocks on every pair, however small.
TEST_F(PairwiseLcs, PassPairsGiveTheReferenceLcsWithTheWholeTableAndWithBlocks) {
  Strings strings(2718);
  const std::vector<std::string> alphabets = {"ACGT", "AB", "ACDEFGHIKLMNPQRSTVWY", "ACGT-", "A-"};
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"", ""},
      {"A", ""},
      {"", "A"},
      {"A-", ""},
      {"", "-A"},
      {"A-C", "AC"},
      {"ACGT", "ACGT"},
      {std::string(64, 'A'), std::string(65, 'A')},
      {std::string(129, 'C'), "C"}};
  for (int round = 0; round < 150; ++round) {
    const std::string& alphabet = alphabets[round % alphabets.size()];
    const std::size_t n = strings.below(round % 10 == 0 ? 900 : 200);
    const std::size_t m = strings.below(round % 10 == 0 ? 900 : 200);
    const std::string a = strings.over(alphabet, n);
    const std::string b =
        round % 3 == 0 ? strings.mutated(a, alphabet, 10) : strings.over(alphabet, m);
    pairs.emplace_back(a, b);
  }
  RowMasks masks;
  PairScratch scratch;
  for (const auto& [a, b] : pairs) {
    const std::string want = testing::referencePairwise(a, b).lcs;
    masks.buildFor(a);
    for (std::size_t budget : {std::size_t{0}, std::size_t{512}, SIZE_MAX}) {
      std::string got = "stale";
      pairLcs(masks, b, budget, scratch, got);
      ASSERT_EQ(got, want) << "budget " << budget << "\n  rows '" << a << "'\n  cols '" << b << "'";
    }
  }
}

}  // namespace
}  // namespace zorvi
