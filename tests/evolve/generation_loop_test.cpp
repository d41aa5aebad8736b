// The generation loop: the fitness exchange between ranks, the choice of the best rank, the stop
// rule, the early end, and which rank writes the report. The other ranks are an in-process fake
// that hands out scripted fitness values and records every message.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "evolve/candidate_choice.h"
#include "evolve/evolution.h"
#include "evolve/rank_exchange.h"
#include "report/confidence_file.h"
#include "report/confidence_format.h"
#include "run/run_state.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

using testing::alignmentRows;
using testing::readFile;
using testing::testScratchDirectory;
using Quadruple = std::array<float, 4>;

// Rank 0's side: the fitness of rank r in generation g is fitness[g][r - 1]. Another rank's side:
// the ints that rank 0 sends, in order. Every call is logged.
class ScriptedExchange : public RankExchange {
 public:
  std::vector<std::vector<Quadruple>> fitness;
  std::deque<int> ints;
  std::vector<std::string> log;
  std::vector<Quadruple> sentFitness;

  void sendFitness(const float values[4]) override {
    log.push_back("fitness->0");
    sentFitness.push_back({values[0], values[1], values[2], values[3]});
  }

  void receiveFitness(int from, float values[4]) override {
    log.push_back("fitness<-" + std::to_string(from));
    const bool known = from >= 1 && static_cast<std::size_t>(from) < receivedFrom_.size();
    const std::size_t generation = known ? receivedFrom_[static_cast<std::size_t>(from)]++ : 0;
    if (!known || generation >= fitness.size() ||
        static_cast<std::size_t>(from) > fitness[generation].size()) {
      ADD_FAILURE() << "no fitness scripted for rank " << from << " in generation "
                    << generation + 1;
      for (int k = 0; k < 4; ++k) values[k] = 0;
      return;
    }
    const Quadruple& q = fitness[generation][static_cast<std::size_t>(from) - 1];
    for (int k = 0; k < 4; ++k) values[k] = q[static_cast<std::size_t>(k)];
  }

  void sendInt(int to, int value) override {
    log.push_back("int->" + std::to_string(to) + ":" + std::to_string(value));
  }

  int receiveInt() override {
    log.push_back("int<-0");
    if (ints.empty()) {
      ADD_FAILURE() << "rank 0 was not scripted to send another int";
      return 1;
    }
    const int value = ints.front();
    ints.pop_front();
    return value;
  }

  // The accurate mode's final messages. Rank 0's side: candidates[r - 1] is rank r's summary.
  // Another rank's side: `support` is what rank 0 sends it.
  std::vector<CandidateSummary> candidates;
  std::vector<std::int32_t> support;
  std::vector<CandidateSummary> sentCandidates;
  std::vector<std::int32_t> sentSupport;

  void sendCandidate(const CandidateSummary& candidate) override {
    log.push_back("candidate->0");
    sentCandidates.push_back(candidate);
  }

  CandidateSummary receiveCandidate(int from) override {
    log.push_back("candidate<-" + std::to_string(from));
    if (from < 1 || static_cast<std::size_t>(from) > candidates.size()) {
      ADD_FAILURE() << "no candidate scripted for rank " << from;
      return {};
    }
    return candidates[static_cast<std::size_t>(from) - 1];
  }

  void sendSupport(int to, const std::vector<std::int32_t>& values) override {
    log.push_back("support->" + std::to_string(to));
    sentSupport = values;
  }

  std::vector<std::int32_t> receiveSupport() override {
    log.push_back("support<-0");
    return support;
  }

 private:
  std::array<std::size_t, 16> receivedFrom_{};
};

// What rank 0 sends and receives with `p` ranks: per generation the fitness of ranks 1 to p-1
// and the stop flag to each, then the best rank to each.
std::vector<std::string> rankZeroLog(int p, const std::vector<int>& stopFlags, int best) {
  std::vector<std::string> log;
  for (int flag : stopFlags) {
    for (int r = 1; r < p; ++r) log.push_back("fitness<-" + std::to_string(r));
    for (int r = 1; r < p; ++r)
      log.push_back("int->" + std::to_string(r) + ":" + std::to_string(flag));
  }
  for (int r = 1; r < p; ++r)
    log.push_back("int->" + std::to_string(r) + ":" + std::to_string(best));
  return log;
}

// What any other rank sends and receives over `generations` generations.
std::vector<std::string> otherRankLog(int generations) {
  std::vector<std::string> log;
  for (int g = 0; g < generations; ++g) {
    log.push_back("fitness->0");
    log.push_back("int<-0");
  }
  log.push_back("int<-0");
  return log;
}

class GenerationLoop : public ::testing::Test {
 protected:
  // The run state as the LCS stage leaves it, the report going to this test's directory.
  void setRun(const std::vector<std::string>& sequences, const std::string& backbone, int p,
              int myId) {
    resetState();
    RunState& s = state();
    s.p = p;
    s.my_id = myId;
    s.TOTAL = static_cast<int>(sequences.size());
    s.seq = sequences;
    s.lcs = backbone;
    s.LLCS = static_cast<std::int64_t>(backbone.size());
    float sum = 0;
    for (std::size_t i = 0; i < sequences.size(); ++i) {
      s.seqnam.push_back(">s" + std::to_string(i + 1));
      s.seqlen.push_back(static_cast<int>(sequences[i].size()));
      sum += static_cast<float>(sequences[i].size());
    }
    s.avg_len = sum / static_cast<float>(sequences.size());
    s.file_msa = directory_ + "/out.zorvi";
  }

  RunEnd run(int limit) {
    ::testing::internal::CaptureStdout();
    const RunEnd end = GAp(limit, exchange_);
    printed_ = ::testing::internal::GetCapturedStdout();
    return end;
  }

  bool reportWritten() const { return std::filesystem::exists(state().file_msa); }

  std::string directory_ = testScratchDirectory("loop-");
  ScriptedExchange exchange_;
  std::string printed_;
};

// Identical rows leave the operators nothing to do, so rank 0's own quadruple is the same in
// every generation: 4 identical columns, one pair of rows, row 0 twice its length.
const std::vector<std::string> kSteady = {"ACGT", "ACGT"};
constexpr Quadruple kSteadyFitness = {4, 4, 4, 8};

struct ExchangeCase {
  const char* name;
  int limit;
  std::vector<std::vector<Quadruple>> others;  // per generation, ranks 1 and 2
  std::vector<int> stopFlags;                  // sent to ranks 1 and 2 in each generation
  int best;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

class RankZeroExchange : public GenerationLoop,
                         public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(RankZeroExchange, ChoosesTheBestRankAndStopsTogether) {
  const ExchangeCase& c = GetParam();
  setRun(kSteady, "ACGT", 3, 0);
  exchange_.fitness = c.others;
  EXPECT_EQ(run(c.limit), RunEnd::kReported);
  EXPECT_EQ(exchange_.log, rankZeroLog(3, c.stopFlags, c.best));
  EXPECT_EQ(state().bestChromo, c.best);
  EXPECT_EQ(alignmentRows(), kSteady) << "the steady alignment was changed";
  EXPECT_EQ(reportWritten(), c.best == 0) << "only the best rank writes";
  EXPECT_EQ(printed_, c.best == 0 ? "\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RankZeroExchange,
    ::testing::Values(
        // Better in three values and equal in the fourth is not better.
        ExchangeCase{"EqualInOneValueDoesNotWin", 1, {{{5, 5, 5, 8}, {4, 5, 5, 9}}}, {0}, 0},
        ExchangeCase{"WorseInOneValueDoesNotWin", 1, {{{9, 9, 9, 7}, {3, 3, 3, 3}}}, {0}, 0},
        ExchangeCase{"BetterInAllValuesWins", 1, {{{5, 5, 5, 9}, {3, 3, 3, 3}}}, {0}, 1},
        ExchangeCase{"TiesKeepTheLowerRank", 1, {{{5, 5, 5, 9}, {5, 5, 5, 9}}}, {0}, 1},
        // Rank 2 beats rank 0 but not rank 1, the best so far.
        ExchangeCase{"LaterRankMustBeatTheBestSoFar", 1, {{{6, 6, 6, 10}, {5, 7, 7, 11}}}, {0}, 1},
        ExchangeCase{
            "LaterRankBeatingTheBestSoFarWins", 1, {{{5, 5, 5, 9}, {6, 6, 6, 10}}}, {0}, 2},
        // Rank 0 unbeaten in two generations: its quadruple repeats and the rule fires.
        ExchangeCase{"RepeatedQuadrupleOfRankZeroStops",
                     99,
                     {{{3, 3, 3, 3}, {3, 3, 3, 3}}, {{5, 5, 5, 8}, {1, 1, 1, 1}}},
                     {0, 1},
                     0},
        // A change in one value of the best quadruple keeps the run going.
        ExchangeCase{"StopsOnlyWhenAllFourValuesRepeat",
                     99,
                     {{{5, 5, 5, 9}, {0, 0, 0, 0}},
                      {{5, 5, 5, 10}, {0, 0, 0, 0}},
                      {{5, 5, 5, 10}, {0, 0, 0, 0}}},
                     {0, 0, 1},
                     1},
        // The stop rule looks at the best quadruple, whichever rank holds it.
        ExchangeCase{"RepeatFromAnotherRankStops",
                     99,
                     {{{6, 6, 6, 10}, {0, 0, 0, 0}}, {{0, 0, 0, 0}, {6, 6, 6, 10}}},
                     {0, 1},
                     2},
        // The previous quadruple is the best one, not rank 0's own: rank 0's own quadruple in
        // generation 2 differs from generation 1's best, so only generation 3 stops.
        ExchangeCase{"ComparesWithThePreviousBestNotRankZero",
                     99,
                     {{{5, 5, 5, 9}, {0, 0, 0, 0}},
                      {{0, 0, 0, 0}, {0, 0, 0, 0}},
                      {{0, 0, 0, 0}, {0, 0, 0, 0}}},
                     {0, 0, 1},
                     0},
        // Distinct values show that each is compared with its own kind: rank 1 beats rank 0's
        // 4, 4, 4, 8 in the first three but not in F4; rank 2 beats it in all four.
        ExchangeCase{
            "EachValueIsComparedWithItsOwnKind", 1, {{{9, 5, 6, 7}, {5, 9, 6, 9}}}, {0}, 2},
        ExchangeCase{"RunsToTheGenerationLimit",
                     3,
                     {{{5, 5, 5, 9}, {0, 0, 0, 0}},
                      {{0, 0, 0, 0}, {6, 6, 6, 10}},
                      {{7, 7, 7, 11}, {0, 0, 0, 0}}},
                     {0, 0, 0},
                     1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GenerationLoop, RankZeroComparesItsOwnCurrentFitness) {
  // Rank 0's own values come from its alignment, after the generation's last evaluation.
  setRun({"TATTTAAA", "TATTATAA", "GATTAAAA"}, "ATTAA", 2, 0);
  // Rank 0 holds 5, 8, 12, 16 after generation 1 (6, 7, 5, 12 before it): equal in F2, so
  // rank 1 does not win, although it beats rank 0's initial values.
  exchange_.fitness = {{{7, 8, 13, 17}}};
  EXPECT_EQ(run(1), RunEnd::kReported);
  EXPECT_EQ(exchange_.log, rankZeroLog(2, {0}, 0));
  EXPECT_TRUE(reportWritten());
}

struct OtherRankCase {
  const char* name;
  int limit;
  std::vector<int> ints;  // the stop flags of each generation, then the best rank
  int generations;
};

void PrintTo(const OtherRankCase& c, std::ostream* os) { *os << c.name; }

class OtherRankExchange : public GenerationLoop,
                          public ::testing::WithParamInterface<OtherRankCase> {};

// F1 to F4 are sent in their order: rows whose four values all differ (3 identical columns, 4
// gap-free ones, sum of pairs 3 - 1, row 0 scored 4 + 2).
TEST_F(GenerationLoop, OtherRankSendsItsFourValuesInOrder) {
  setRun({"ACGT", "ACGA"}, "ACG", 3, 1);
  exchange_.ints.assign({0, 1, 1});
  std::srand(5);
  EXPECT_EQ(run(99), RunEnd::kReported);
  EXPECT_EQ(exchange_.sentFitness, (std::vector<Quadruple>{{3, 4, 2, 6}, {3, 4, 2, 6}}));
}

TEST_P(OtherRankExchange, SendsItsFitnessAndFollowsRankZero) {
  const OtherRankCase& c = GetParam();
  setRun(kSteady, "ACGT", 3, 1);
  exchange_.ints.assign(c.ints.begin(), c.ints.end());
  std::srand(11);
  EXPECT_EQ(run(c.limit), RunEnd::kReported);
  EXPECT_EQ(exchange_.log, otherRankLog(c.generations));
  EXPECT_EQ(exchange_.sentFitness,
            std::vector<Quadruple>(static_cast<std::size_t>(c.generations), kSteadyFitness));
  EXPECT_TRUE(exchange_.ints.empty()) << "not every scripted int was received";
  const int best = c.ints.back();
  EXPECT_EQ(state().bestChromo, best);
  EXPECT_EQ(reportWritten(), best == 1);
  EXPECT_EQ(printed_, best == 1 ? "\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OtherRankExchange,
    ::testing::Values(OtherRankCase{"StopFlagEndsTheLoopAndThisRankWrites", 99, {0, 0, 1, 1}, 3},
                      OtherRankCase{"GenerationLimitEndsTheLoop", 2, {0, 0, 2}, 2},
                      OtherRankCase{"LimitOneRunsOneGeneration", 1, {0, 0}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// With one rank nothing is sent and nothing in the report tells the generation, but a rank
// whose id is not 0 draws 31 strides in each generation and 2 in the closing phase: the single-
// rank tests below run with my_id 1, and the draws made tell how many generations ran.
int generationsFromDraws(unsigned seed, int next) {
  std::srand(seed);
  std::vector<int> values(31 * 100 + 3);
  for (int& value : values) value = std::rand();
  for (int generations = 0; generations <= 100; ++generations) {
    if (values[static_cast<std::size_t>(31 * generations + 2)] == next) return generations;
  }
  return -1;
}

struct SingleRankCase {
  const char* name;
  std::vector<std::string> sequences;
  int limit;
  int generations;
};

void PrintTo(const SingleRankCase& c, std::ostream* os) { *os << c.name; }

class SingleRank : public GenerationLoop, public ::testing::WithParamInterface<SingleRankCase> {};

TEST_P(SingleRank, StopsWhenTheSumOfPairsAndRowZeroScoresRepeat) {
  const SingleRankCase& c = GetParam();
  setRun(c.sequences, "", 1, 1);
  std::srand(5);
  EXPECT_EQ(run(c.limit), RunEnd::kReported);
  EXPECT_EQ(generationsFromDraws(5, std::rand()), c.generations);
  EXPECT_TRUE(exchange_.log.empty());
  EXPECT_EQ(alignmentRows(), c.sequences) << "the steady alignment was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleRank,
    ::testing::Values(SingleRankCase{"RepeatInGenerationTwo", kSteady, 99, 2},
                      SingleRankCase{"LimitOne", kSteady, 1, 1},
                      // F3 and F4 are 0 from the start: the rule still waits for generation 2.
                      SingleRankCase{
                          "ZeroScoresDoNotStopTheFirstGeneration", {"CCCA", "AAAA", "AAAA"}, 3, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Sum-of-pairs and row-0 scores per generation of the run state's alignment, with the strides
// the caller's seed gives: the loop body without its exchange.
std::vector<std::pair<float, float>> scoresPerGeneration(int generations) {
  Population pop(1);
  pop.evaluatePopulation(0);
  std::vector<std::pair<float, float>> scores;
  for (int g = 1; g <= generations; ++g) {
    generationBody(pop, g);
    scores.emplace_back(state().F3, state().F4);
  }
  return scores;
}

// Both scores must repeat: for one seed the sum-of-pairs score repeats from generation 1 to 2
// while the row-0 score changes, for another the other way round; neither may stop the run.
TEST_F(GenerationLoop, SingleRankStopsOnlyWhenBothScoresRepeat) {
  const std::vector<std::string> rows = {"-G-C--", "-A--GG", "CA-AAG", "-C-GCC", "G-G---"};
  constexpr int kLimit = 8;
  for (const bool sumOfPairsRepeats : {true, false}) {
    SCOPED_TRACE(sumOfPairsRepeats ? "sum-of-pairs score repeats" : "row-0 score repeats");
    unsigned seed = 0;
    std::vector<std::pair<float, float>> scores;
    for (unsigned candidate = 1; candidate <= 1000 && seed == 0; ++candidate) {
      setRun(rows, "", 1, 1);
      std::srand(candidate);
      scores = scoresPerGeneration(kLimit);
      const bool sameF3 = scores[0].first == scores[1].first;
      const bool sameF4 = scores[0].second == scores[1].second;
      if (sumOfPairsRepeats ? sameF3 && !sameF4 : sameF4 && !sameF3) seed = candidate;
    }
    ASSERT_NE(seed, 0u) << "no seed shows the case";
    int expected = kLimit;
    for (int g = 2; g <= kLimit; ++g) {
      if (scores[static_cast<std::size_t>(g) - 1] == scores[static_cast<std::size_t>(g) - 2]) {
        expected = g;
        break;
      }
    }
    setRun(rows, "", 1, 1);
    std::srand(seed);
    EXPECT_EQ(run(kLimit), RunEnd::kReported);
    EXPECT_EQ(generationsFromDraws(seed, std::rand()), expected) << "seed " << seed;
  }
}

TEST_F(GenerationLoop, SingleRankZeroWritesTheReportWithoutMessages) {
  setRun(kSteady, "ACGT", 1, 0);
  EXPECT_EQ(run(5), RunEnd::kReported);
  EXPECT_TRUE(exchange_.log.empty());
  EXPECT_EQ(state().bestChromo, 0);
  EXPECT_TRUE(reportWritten());
  EXPECT_EQ(printed_, "\n");
}

// An empty sequence ends every rank right after the initial evaluation: no generation, no
// message; rank 0 writes the report.
TEST_F(GenerationLoop, EmptySequenceEndsRankZeroBeforeTheFirstGeneration) {
  setRun({"ACGT", ""}, "", 3, 0);
  EXPECT_EQ(run(99), RunEnd::kReported);
  EXPECT_TRUE(exchange_.log.empty());
  EXPECT_EQ(alignmentRows(), (std::vector<std::string>{"ACGT", "----"}));
  EXPECT_EQ(state().F1, 0);
  EXPECT_EQ(state().F5, 4);
  ASSERT_TRUE(reportWritten());
  EXPECT_EQ(printed_, "\n");
}

TEST_F(GenerationLoop, EmptySequenceEndsOtherRanksSilently) {
  setRun({"", "ACGT", "AC"}, "", 3, 2);
  std::srand(9);
  const int expectedNext = std::rand();
  std::srand(9);
  EXPECT_EQ(run(99), RunEnd::kReported);
  EXPECT_TRUE(exchange_.log.empty());
  EXPECT_EQ(std::rand(), expectedNext) << "no stride was drawn";
  EXPECT_FALSE(reportWritten());
  EXPECT_EQ(printed_, "");
}

TEST_F(GenerationLoop, EmptySequenceEndsASingleRankWithItsReport) {
  setRun({"ACGT", "", "AC"}, "", 1, 0);
  EXPECT_EQ(run(99), RunEnd::kReported);
  EXPECT_TRUE(reportWritten());
}

TEST_F(GenerationLoop, ReportThatCannotBeCreatedEndsTheRunAsFailed) {
  setRun(kSteady, "ACGT", 1, 0);
  state().file_msa = directory_ + "/missing/out.zorvi";
  EXPECT_EQ(run(1), RunEnd::kReportFailed);
  EXPECT_EQ(printed_, "ERROR CREATING OUTPUT FILE !!!" + state().file_msa + "\n");
}

// The accurate mode reports its start as it is for protein families of any size and for every
// family from kAccurateKeptStartRows members on: the generations only score it. Below that a
// nucleotide family goes through the operators, which move letters.
TEST_F(GenerationLoop, AccurateModeKeepsTheStartOfProteinAndLargeFamilies) {
  std::mt19937 random(5);
  const auto family = [&](const std::string& model, const std::string& letters, int members) {
    std::vector<std::string> rows;
    for (int i = 0; i < members; ++i) {
      std::string q;
      for (const char c : model) {
        const unsigned draw = random() % 10;
        if (draw == 0) continue;                                      // deleted
        q += draw == 1 ? letters[random() % letters.size()] : c;      // substituted or kept
        if (draw == 2) q += letters[random() % letters.size()];      // inserted after
      }
      rows.push_back(q);
    }
    return rows;
  };
  const std::vector<std::string> protein =
      family("MKVLAGHWERTS", "ACDEFGHIKLMNPQRSTVWY", kAccurateKeptStartRows);
  const std::vector<std::string> dna =
      family("ACGGTTACAGTC", "ACGT", kAccurateKeptStartRows);
  struct Case {
    const std::vector<std::string>* family;
    int members;
    bool kept;
  };
  const Case cases[] = {
      {&protein, kAccurateKeptStartRows, true},
      {&protein, 40, true},
      {&dna, kAccurateKeptStartRows, true},
      {&dna, kAccurateKeptStartRows - 1, false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> sequences(c.family->begin(), c.family->begin() + c.members);
    setRun(sequences, "", 1, 0);
    state().accurate = true;
    EXPECT_EQ(accurateKeepsStart(), c.kept) << c.members;
    const Population start{Population::Accurate{}};
    const std::vector<std::string> startRows = alignmentRows();
    setRun(sequences, "", 1, 0);
    state().accurate = true;
    EXPECT_EQ(run(5), RunEnd::kReported) << c.members;
    EXPECT_TRUE(reportWritten()) << c.members;
    // A large kept start is held compact (the scoring and the report read it so).
    const RunState& s = state();
    EXPECT_EQ(s.rowsCompact, c.members >= kAccurateKeptStartRows) << c.members;
    std::vector<std::string> rows = alignmentRows();
    if (s.rowsCompact) {
      for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = layOutRow(s.compact, r);
    }
    EXPECT_EQ(rows == startRows, c.kept) << c.members;
  }
  // The default mode never keeps a start.
  setRun(std::vector<std::string>(protein.begin(), protein.begin() + 40), "", 1, 0);
  EXPECT_FALSE(accurateKeepsStart());
}

// The accurate mode with several ranks: after the closing phase every rank sends rank 0 the
// summary of its candidate, rank 0 sends every rank the one placed best by its weighted
// sum-of-pairs and its agreement with the others, then that rank's column support; the chosen rank writes the report and, beside it, the support
// tied to the report by its length and checksum.
class AccurateChoice : public GenerationLoop {
 protected:
  void setAccurateRun(int p, int myId) {
    setRun(kSteady, "ACGT", p, myId);
    state().accurate = true;
  }
  // What a rank holding `rows` sends.
  static CandidateSummary summaryOf(const std::vector<std::string>& rows) {
    CandidateSummary summary =
        summarize(rows, static_cast<int>(rows.size()), sampledRows({4, 4}, kSampleResidues));
    summary.objective = pairObjective(rows, objectivePairs(2, kObjectivePairs),
                                      SubstitutionMatrix::dna(), objectiveGaps(Alphabet::kDna));
    return summary;
  }
  std::string companion() const { return confidence::companionName(state().file_msa); }
  std::string expectedCompanion(int candidates, const std::vector<std::int32_t>& support) const {
    return confidenceText(reportDigestFields(state().file_msa), candidates, support);
  }
};

// kSteady stays "ACGT" twice on every rank; another candidate shifts row 1 by one column.
const std::vector<std::string> kShifted = {"ACGT-", "-ACGT"};

TEST_F(AccurateChoice, RankZeroChoosesByObjectiveAndAgreement) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> others;  // the candidates of ranks 1 and 2
    std::vector<double> objectives;                // when given: theirs, as scripted
    int chosen;
    std::vector<std::int32_t> support;
  };
  // Rank 0's kSteady scores 4 matches, kShifted 3 mismatches (its end gaps are free).
  const Case cases[] = {
      {"EqualObjectivesTheMostAgreement", {kSteady, kShifted}, {}, 0, {2, 2, 2, 2}},
      // Rank 0 is first by the objective, last by the agreement: places 2, 1, 1.
      {"AgreementOutweighsOneBetterObjective", {kShifted, kShifted}, {}, 1, {2, 2, 2, 2, 2}},
      {"AllAgree", {kSteady, kSteady}, {}, 0, {3, 3, 3, 3}},
      {"AnotherRankScoresBest", {kShifted, kShifted}, {-12, 100}, 2, {2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exchange_ = ScriptedExchange();
    setAccurateRun(3, 0);
    exchange_.fitness = {{{0, 0, 0, 0}, {0, 0, 0, 0}}};
    for (const auto& rows : c.others) exchange_.candidates.push_back(summaryOf(rows));
    for (std::size_t r = 0; r < c.objectives.size(); ++r) {
      exchange_.candidates[r].objective = c.objectives[r];
    }
    EXPECT_EQ(run(1), RunEnd::kReported);
    std::vector<std::string> log = {"fitness<-1", "fitness<-2",   "int->1:0",
                                    "int->2:0",   "candidate<-1", "candidate<-2"};
    log.push_back("int->1:" + std::to_string(c.chosen));
    log.push_back("int->2:" + std::to_string(c.chosen));
    if (c.chosen != 0) log.push_back("support->" + std::to_string(c.chosen));
    EXPECT_EQ(exchange_.log, log);
    EXPECT_EQ(state().bestChromo, c.chosen);
    EXPECT_EQ(reportWritten(), c.chosen == 0);
    EXPECT_EQ(std::filesystem::exists(companion()), c.chosen == 0);
    EXPECT_EQ(printed_, c.chosen == 0 ? "\n" : "");
    if (c.chosen == 0) {
      EXPECT_EQ(readFile(companion()), expectedCompanion(3, c.support));
    } else {
      EXPECT_EQ(exchange_.sentSupport, c.support);
    }
    std::filesystem::remove(state().file_msa);
    std::filesystem::remove(companion());
  }
}

TEST_F(AccurateChoice, OtherRankSendsItsCandidateAndWritesWhenChosen) {
  for (const int chosen : {1, 2}) {
    SCOPED_TRACE("chosen rank " + std::to_string(chosen));
    exchange_ = ScriptedExchange();
    setAccurateRun(3, 1);
    exchange_.ints.assign({0, chosen});
    exchange_.support = {3, 1, 2, 3};
    std::srand(3);
    EXPECT_EQ(run(1), RunEnd::kReported);
    std::vector<std::string> log = {"fitness->0", "int<-0", "candidate->0", "int<-0"};
    if (chosen == 1) log.push_back("support<-0");
    EXPECT_EQ(exchange_.log, log);
    ASSERT_EQ(exchange_.sentCandidates.size(), 1u);
    EXPECT_EQ(exchange_.sentCandidates[0].columns, summaryOf(kSteady).columns);
    EXPECT_EQ(exchange_.sentCandidates[0].fingerprints, summaryOf(kSteady).fingerprints);
    EXPECT_EQ(exchange_.sentCandidates[0].objective, 20) << "4 matches of +5";
    EXPECT_EQ(state().bestChromo, chosen);
    EXPECT_EQ(reportWritten(), chosen == 1);
    if (chosen == 1) {
      EXPECT_EQ(readFile(companion()), expectedCompanion(3, {3, 1, 2, 3}));
    }
    EXPECT_EQ(std::filesystem::exists(companion()), chosen == 1);
    std::filesystem::remove(state().file_msa);
    std::filesystem::remove(companion());
  }
}

// Four short rows that may stand at either end of a long one, their end gaps free. Rank 0 puts
// them all at the right; each other rank puts one of them at the right and three at the left.
// Every short row stands left in three of the five candidates, so the consensus puts all four
// there, which no candidate does. It scores as well as rank 0's candidate, agrees most with all
// of them and is taken: rank 0 writes it, and it counts as a sixth candidate in the support.
TEST_F(AccurateChoice, RankZeroReportsTheConsensusWhenItPlacesFirst) {
  const std::vector<std::string> sequences = {"ACGTACGT", "ACGT", "ACGT", "ACGT", "ACGT"};
  const std::string left = "ACGT----";
  const std::string right = "----ACGT";
  const auto firstRows = [] {
    return std::vector<std::string>(state().aChromo.begin(), state().aChromo.begin() + 5);
  };
  // What rank 0 builds: the same start and generations as a single rank's.
  setRun(sequences, "ACGT", 1, 0);
  state().accurate = true;
  std::srand(5);
  ASSERT_EQ(run(1), RunEnd::kReported);
  ASSERT_EQ(firstRows(), (std::vector<std::string>{"ACGTACGT", right, right, right, right}));
  std::filesystem::remove(state().file_msa);

  setRun(sequences, "ACGT", 5, 0);
  RunState& s = state();
  s.accurate = true;
  exchange_.fitness = {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
  const std::vector<int> every = {0, 1, 2, 3, 4};
  for (int atRight = 1; atRight <= 4; ++atRight) {
    std::vector<std::string> rows = {"ACGTACGT"};
    for (int r = 1; r <= 4; ++r) rows.push_back(r == atRight ? right : left);
    CandidateSummary summary = summarize(rows, 5, every);
    summary.objective = pairObjective(rows, objectivePairs(5, kObjectivePairs),
                                      SubstitutionMatrix::dna(), objectiveGaps(Alphabet::kDna));
    exchange_.candidates.push_back(summary);
  }
  std::srand(5);
  EXPECT_EQ(run(1), RunEnd::kReported);
  EXPECT_EQ(firstRows(), (std::vector<std::string>{"ACGTACGT", left, left, left, left}));
  EXPECT_EQ(s.max_MSA, 8);
  EXPECT_EQ(s.bestChromo, 0);
  // Scored like any alignment: the first four columns identical.
  EXPECT_EQ(s.F1, 4.0f);
  EXPECT_EQ(s.aChromo[5], "****....");
  std::vector<std::string> log;
  for (int r = 1; r < 5; ++r) log.push_back("fitness<-" + std::to_string(r));
  for (int r = 1; r < 5; ++r) log.push_back("int->" + std::to_string(r) + ":0");
  for (int r = 1; r < 5; ++r) log.push_back("candidate<-" + std::to_string(r));
  for (int r = 1; r < 5; ++r) log.push_back("int->" + std::to_string(r) + ":0");
  EXPECT_EQ(exchange_.log, log);
  EXPECT_TRUE(reportWritten());
  EXPECT_NE(readFile(s.file_msa).find("s2 ACGT----"), std::string::npos);
  // No candidate holds any of its columns: the left ones lack a short row in every other
  // candidate, the right ones hold more than the long row in all of them.
  EXPECT_EQ(readFile(companion()), expectedCompanion(6, {1, 1, 1, 1, 1, 1, 1, 1}));
}

// One rank has nothing to compare: the report alone, as without the switch.
TEST_F(AccurateChoice, SingleRankWritesNoSupport) {
  setAccurateRun(1, 0);
  EXPECT_EQ(run(2), RunEnd::kReported);
  EXPECT_TRUE(exchange_.log.empty());
  EXPECT_TRUE(reportWritten());
  EXPECT_FALSE(std::filesystem::exists(companion()));
}

// The support that cannot be written beside a written report fails the run with a message;
// nothing half-written is left. A folder at the companion's name stands for any failed write.
TEST_F(AccurateChoice, SupportThatCannotBeWrittenFailsTheRun) {
  setAccurateRun(2, 0);
  exchange_.fitness = {{{0, 0, 0, 0}}};
  exchange_.candidates = {summaryOf(kSteady)};
  std::filesystem::create_directory(companion());
  EXPECT_EQ(run(1), RunEnd::kReportFailed);
  EXPECT_EQ(printed_, "\nERROR WRITING CONFIDENCE FILE !!!" + companion() + "\n");
  EXPECT_TRUE(reportWritten());
  EXPECT_TRUE(std::filesystem::is_directory(companion()));
  EXPECT_EQ(testing::namesIn(directory_),
            (std::vector<std::string>{"out.zorvi", "out.zorvi.confidence"}));
}

}  // namespace
}  // namespace zorvi
