// The operator schedule: where the strides are drawn, and a whole single-rank run of one
// generation on a small input.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "evolve/evolution.h"
#include "evolve/rank_exchange.h"
#include "run/run_state.h"
#include "support/alignment_check.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

using testing::alignmentIsSound;
using testing::alignmentRows;
using testing::readFile;
using testing::scratchDirectory;

// Checks how many random numbers the operator schedule draws and what a complete run on one rank
// produces. Each test fills the shared run state before it calls the stage under test. Draw counts
// are read off the generator itself: the sequence for a seed is recorded, the generator is seeded
// again, and the next std::rand() value shows how far the code moved it. The full run gets an
// exchange object that turns contact with another rank into a test failure.
const std::vector<std::string> kSequences = {"TATTTAAA", "TATTATAA", "GATTAAAA"};

// The run state as the LCS stage leaves it for these three sequences; ATTAA is their backbone.
void setThreeSequences(int myId, const std::string& reportPath) {
  // The state outlives a single test, so it is cleared before the fields below are set.
  resetState();
  RunState& s = state();
  s.p = 1;
  s.my_id = myId;
  s.TOTAL = 3;
  s.seq = kSequences;
  s.seqnam = {">s1", ">s2", ">s3"};
  s.seqlen = {8, 8, 8};
  s.avg_len = 8;
  s.lcs = "ATTAA";
  s.LLCS = 5;
  s.file_msa = reportPath;
}

// The first `count` values of the generator after srand(seed).
std::vector<int> randomValues(unsigned seed, std::size_t count) {
  // This leaves the generator `count` values further on, so callers seed it again before running
  // the code they measure.
  std::srand(seed);
  std::vector<int> values(count);
  for (int& value : values) value = std::rand();
  return values;
}

TEST(Stride, IsOneOnRankZeroAndDrawnOnOtherRanks) {
  const std::vector<int> values = randomValues(77, 20);
  resetState();
  std::srand(77);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(drawStride(), 1);
  // If the twenty calls had taken even one number, the generator would no longer stand at
  // values[0].
  EXPECT_EQ(std::rand(), values[0]) << "rank 0 drew a number";

  state().my_id = 3;
  std::srand(77);
  // Each call takes one number: an even value gives stride 1, an odd one stride 2.
  for (std::size_t k = 0; k < 20; ++k) EXPECT_EQ(drawStride(), values[k] % 2 + 1) << k;
}

struct DrawCase {
  const char* name;
  int myId;
  bool body;     // run the generation body
  bool closing;  // run the closing phase
  std::size_t draws;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DrawCase; without it a failing case would be printed as raw bytes.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class StrideDraws : public ::testing::TestWithParam<DrawCase> {};

TEST_P(StrideDraws, FollowTheSchedule) {
  const DrawCase& c = GetParam();
  const std::vector<int> values = randomValues(2024, 100);
  setThreeSequences(c.myId, "");
  Population pop(1);
  pop.evaluatePopulation(0);
  // Seeding follows the initial evaluation, so only numbers drawn by the two phases are counted.
  std::srand(2024);
  if (c.body) generationBody(pop, 1);
  if (c.closing) closingPhase(pop, 1);
  // After 31 draws the next number is values[31], the 32nd recorded one. The index must stay below
  // the 100 values recorded above.
  EXPECT_EQ(std::rand(), values[c.draws]);
  EXPECT_TRUE(alignmentIsSound(kSequences, /*noAllGapColumns=*/true));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrideDraws,
    ::testing::Values(DrawCase{"RankZeroDrawsNothing", 0, true, true, 0},
                      DrawCase{"GenerationBodyDrawsThirtyOne", 1, true, false, 31},
                      DrawCase{"ClosingPhaseDrawsTwo", 2, false, true, 2},
                      DrawCase{"GenerationAndClosingDrawThirtyThree", 1, true, true, 33}),
    [](const auto& info) { return std::string(info.param.name); });

// ADD_FAILURE() does not return, so the methods with a result can still hand back a neutral value
// and the run goes on to its end.
class NoOtherRank : public RankExchange {
 public:
  void sendFitness(const float[4]) override { ADD_FAILURE() << "sendFitness"; }
  void receiveFitness(int, float[4]) override { ADD_FAILURE() << "receiveFitness"; }
  void sendInt(int, int) override { ADD_FAILURE() << "sendInt"; }
  int receiveInt() override {
    ADD_FAILURE() << "receiveInt";
    return 0;
  }
  void sendCandidate(const CandidateSummary&) override { ADD_FAILURE() << "sendCandidate"; }
  CandidateSummary receiveCandidate(int) override {
    ADD_FAILURE() << "receiveCandidate";
    return {};
  }
  void sendSupport(int, const std::vector<std::int32_t>&) override {
    ADD_FAILURE() << "sendSupport";
  }
  std::vector<std::int32_t> receiveSupport() override {
    ADD_FAILURE() << "receiveSupport";
    return {};
  }
};

TEST(FullRun, InitialAlignmentOfThreeSequences) {
  setThreeSequences(0, "");
  Population pop(1);
  pop.evaluatePopulation(0);
  const RunState& s = state();
  EXPECT_EQ(alignmentRows(), (std::vector<std::string>{"TATTTA-AA-", "TATT-ATAA-", "GATT-A-AAA"}));
  EXPECT_EQ(s.max_MSA, 10);
  // Six columns hold one letter in all three rows, and the first column (T, T, G) matches in part,
  // which agrees with 6 and 7. The rows hold two gaps each, which agrees with the 6 in F5.
  EXPECT_EQ(s.F1, 6);
  EXPECT_EQ(s.F2, 7);
  EXPECT_EQ(s.F3, 5);
  EXPECT_EQ(s.F4, 12);
  EXPECT_EQ(s.F5, 6);
}

// One rank, one generation: group 4 closes every gap, the rest changes nothing.
TEST(FullRun, OneGenerationOnOneRankWritesTheGapFreeAlignment) {
  const std::string report = scratchDirectory("schedule-full-run") + "/three.zorvi";
  setThreeSequences(0, report);
  NoOtherRank exchange;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GAp(1, exchange), RunEnd::kReported);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n");
  EXPECT_EQ(alignmentRows(), kSequences);

  const std::string text = readFile(report);
  const std::string header = text.substr(0, text.find('\n'));
  EXPECT_EQ(header.substr(0, 15), "Zorvi_v.1.0 by ");
  EXPECT_GT(header.size(), 15u + 18u);
  EXPECT_EQ(header.substr(header.size() - 18), ", Nseq=3, AvgLen=8");
  // The remainder starts with the header's own line feed. Five of the eight columns are identical,
  // hence 62.5%, and the other three carry ':', which brings SY to 8.
  EXPECT_EQ(text.substr(header.size()),
            "\n"
            ">s1 TATTTAAA\n"
            ">s2 TATTATAA\n"
            ">s3 GATTAAAA\n"
            "    :***::**\n"
            "LCS=5  ID=5/62.5%  SY=8/100%  SP=12  PWS=16  NG=0\n");
}

}  // namespace
}  // namespace zorvi
