// The hooks a second driver sets in the run state: deliverResult takes the chosen alignment in
// place of the report, progress watches the stages. Neither may change a single byte of the
// result, whichever start runs and however many threads join the profiles.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "report/report_text.h"
#include "run/run_state.h"
#include "run/stages.h"
#include "support/fixtures.h"

namespace zorvi {
namespace {

using testing::kThree;
using testing::kThreeReport;
using testing::readFile;
using testing::testScratchDirectory;
using testing::writeFile;

// A family of related protein sequences, the same for every run.
std::string family(int count, int length) {
  std::mt19937 random(11);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  std::string ancestor;
  for (int i = 0; i < length; ++i) ancestor += letters[random() % letters.size()];
  std::string fasta;
  for (int s = 0; s < count; ++s) {
    std::string q = ancestor;
    for (int k = 0; k < length / 8; ++k) {
      const std::size_t at = random() % q.size();
      const unsigned roll = random() % 10;
      if (roll < 7) {
        q[at] = letters[random() % letters.size()];
      } else if (roll < 9) {
        q.erase(at, 1);
      } else {
        q.insert(at, 1, letters[random() % letters.size()]);
      }
    }
    fasta += ">p" + std::to_string(s) + " member " + std::to_string(s) + "\n" + q + "\n";
  }
  return fasta;
}

struct Stage {
  std::string name;
  int done, total;
};

class StageHooks : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testScratchDirectory("stage-hooks-"); }
  void TearDown() override {
    resetState();
    std::filesystem::remove_all(dir_);
  }

  // A fresh run state over `fasta`, as a driver leaves it before the stages.
  void prepare(const std::string& fasta, bool accurate, int threads) {
    resetState();
    RunState& s = state();
    s.p = 1;
    s.threads = threads;
    s.accurate = accurate;
    s.file_seq = dir_ + "/in.fa";
    s.file_msa = dir_ + "/in.zorvi";
    writeFile(s.file_seq, fasta);
    s.TOTAL = 0;
    for (std::size_t at = 0; (at = fasta.find('>', at)) != std::string::npos; ++at) ++s.TOTAL;
  }

  std::string dir_;
};

TEST_F(StageHooks, DeliverResultTakesTheAlignmentInPlaceOfTheReportAndChangesNothing) {
  struct Case {
    const char* what;
    std::string fasta;
    bool accurate;
    int threads;
  };
  const std::vector<Case> cases = {
      {"three, default start", kThree, false, 1},
      {"one sequence", ">only one\nMKV\nLA\n", false, 1},
      {"family, default start", family(12, 120), false, 3},
      {"family, accurate start", family(32, 160), true, 1},
      // Enough residues that the profile joins run on the pool and report from its threads.
      {"family, accurate start, threads", family(32, 160), true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c.fasta, c.accurate, c.threads);
    ASSERT_EQ(runStages(5), StagesEnd::kDone);
    const std::string report = readFile(state().file_msa);
    ASSERT_FALSE(report.empty());
    if (c.fasta == kThree) {
      EXPECT_EQ(report, kThreeReport);
    }
    std::filesystem::remove(state().file_msa);

    prepare(c.fasta, c.accurate, c.threads);
    std::string delivered;
    int calls = 0;
    std::mutex mutex;  // the profile joins report from worker threads
    std::vector<Stage> stages;
    state().deliverResult = [&] {
      ++calls;
      delivered = reportText();
      return true;
    };
    state().progress = [&](const char* name, int done, int total) {
      const std::lock_guard<std::mutex> lock(mutex);
      stages.push_back({name, done, total});
    };
    ASSERT_EQ(runStages(5), StagesEnd::kDone);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(delivered, report) << "the hooks change the result";
    EXPECT_FALSE(std::filesystem::exists(state().file_msa)) << "no report is written";
    for (const Stage& stage : stages) {
      EXPECT_TRUE(stage.done >= 0 && stage.done <= stage.total) << stage.name;
    }
    if (state().TOTAL > 1) {
      // The stages in the order they run, each named at least once.
      std::vector<std::string> order;
      for (const Stage& stage : stages) {
        if (order.empty() || order.back() != stage.name) order.push_back(stage.name);
      }
      std::vector<std::string> expected = {"backbone", "initial alignment"};
      if (c.accurate) {
        for (const char* step : {"guide tree", "profile alignment"}) expected.push_back(step);
      }
      expected.push_back("generations");
      expected.push_back("closing phase");
      std::size_t at = 0;
      for (const std::string& name : order) {
        if (at < expected.size() && name == expected[at]) ++at;
      }
      EXPECT_EQ(at, expected.size()) << "stages out of order or missing";
    }
  }
}

TEST_F(StageHooks, AFailedDeliveryFailsTheRun) {
  for (const std::string& fasta : {kThree, std::string(">one\nACGT\n")}) {
    prepare(fasta, false, 1);
    state().deliverResult = [] { return false; };
    EXPECT_EQ(runStages(3), StagesEnd::kFailed);
    EXPECT_FALSE(std::filesystem::exists(state().file_msa));
  }
}

}  // namespace
}  // namespace zorvi
