// Start-up of the real binary: alone it never starts MPI and reports exactly what one rank under
// the launcher reports; under a launcher it always starts MPI, whatever else the environment
// holds; a failed MPI start ends the run with a status, never a hang or a report.

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace {

using zorvi::testing::kThree;
using zorvi::testing::readFile;
using zorvi::testing::testScratchDirectory;
using zorvi::testing::writeFile;

struct Outcome {
  std::string out;
  int status = -1;
  std::string probe;  // one line per MPI_Init ("init") and MPI_Send ("send") of all processes
};

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testScratchDirectory("startup-"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Runs zorvi with `args` in the scratch folder, under the launcher with `ranks` > 0, with the
  // MPI probe preloaded and `environment` ("NAME=value ...") added, within a time limit.
  Outcome run(const std::string& args, int ranks, const std::string& environment = "") {
    const std::string probe = path("probe.txt");
    std::filesystem::remove(probe);
    std::string command = "cd '" + dir_ + "' && env ZORVI_MPI_PROBE='" + probe + "' LD_PRELOAD='" +
                          ZORVI_MPI_PROBE_LIBRARY + "' ASAN_OPTIONS=verify_asan_link_order=0 " +
                          environment + " timeout 60 ";
    if (ranks > 0) command += std::string(ZORVI_MPIEXEC) + " -n " + std::to_string(ranks) + " ";
    command += std::string(ZORVI_BINARY) + " " + args + " </dev/null 2>/dev/null";
    const zorvi::testing::ShellResult ran = zorvi::testing::runShell(command);
    Outcome result;
    result.out = ran.out;
    result.status = ran.status;
    result.probe = readFile(probe);
    return result;
  }

  std::string dir_;
};

long count(const std::string& probe, const std::string& what) {
  std::istringstream in(probe);
  long n = 0;
  for (std::string line; std::getline(in, line);) n += line == what;
  return n;
}

// Rank 0 draws no stride, so a run alone and one rank under the launcher align alike.
TEST_F(StartUp, AloneNoMpiIsStartedAndTheRunEqualsOneLaunchedRank) {
  std::filesystem::copy_file(std::string(ZORVI_EXAMPLES) + "/globins.fa", path("globins.fa"));
  writeFile(path("three.fa"), kThree);
  writeFile(path("one.fa"), ">only\nACGT\n");
  const struct {
    const char* args;
    const char* report;
  } cases[] = {{"-in globins.fa -g 3", "globins.zorvi"},
               {"-in three.fa -g 1", "three.zorvi"},
               {"-in one.fa", "one.zorvi"},
               {"-x", "x.zorvi"},
               {"-in missing.fa", "missing.zorvi"}};
  for (const auto& [args, name] : cases) {
    const std::string report = path(name);
    const Outcome alone = run(args, 0);
    const std::string aloneReport = readFile(report);
    std::filesystem::remove(report);
    const Outcome launched = run(args, 1);
    EXPECT_EQ(alone.probe, "") << args;
    EXPECT_EQ(count(launched.probe, "init"), 1) << args;
    EXPECT_EQ(alone.status, launched.status) << args;
    EXPECT_EQ(alone.out, launched.out) << args;
    EXPECT_EQ(aloneReport, readFile(report)) << args;
    std::filesystem::remove(report);
  }
}

// Every rank starts MPI, one report is written, and with several ranks they exchange fitness.
TEST_F(StartUp, UnderTheLauncherEveryRankStartsMpi) {
  writeFile(path("three.fa"), kThree);
  for (int ranks = 1; ranks <= 4; ++ranks) {
    const Outcome launched = run("-in three.fa -g 2", ranks);
    EXPECT_EQ(launched.status, 0) << ranks;
    EXPECT_EQ(count(launched.probe, "init"), ranks) << ranks;
    EXPECT_EQ(count(launched.probe, "send") > 0, ranks > 1) << ranks;
    const std::string out = launched.out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '>'), 1) << out;  // one banner
    EXPECT_NE(readFile(path("three.zorvi")), "") << ranks;
  }
}

// Variables that launchers and batch systems set make the process start MPI; MPICH then runs
// it as a world of one, with the same output.
TEST_F(StartUp, AnyLauncherVariableStartsMpi) {
  writeFile(path("three.fa"), kThree);
  const Outcome alone = run("-in three.fa -g 1", 0);
  const std::string expected = readFile(path("three.zorvi"));
  for (const char* variable : {"OMPI_COMM_WORLD_RANK=0", "PMIX_RANK=0", "SLURM_JOB_ID=7",
                               "MPI_LOCALRANKID=0", "I_MPI_PIN=1"}) {
    std::filesystem::remove(path("three.zorvi"));
    const Outcome started = run("-in three.fa -g 1", 0, variable);
    EXPECT_EQ(count(started.probe, "init"), 1) << variable;
    EXPECT_EQ(started.status, 0) << variable;
    EXPECT_EQ(started.out, alone.out) << variable;
    EXPECT_EQ(readFile(path("three.zorvi")), expected) << variable;
  }
}

// A process manager that cannot be reached: MPI's start fails, the process ends with a status
// of its own well within the time limit, and no banner or report appears.
TEST_F(StartUp, FailedMpiStartUnderALauncherEndsTheRun) {
  writeFile(path("three.fa"), kThree);
  for (const char* environment :
       {"PMI_PORT=127.0.0.1:1 PMI_RANK=0 PMI_SIZE=1 PMI_ID=0", "PMI_FD=99 PMI_RANK=0 PMI_SIZE=1"}) {
    const Outcome failed = run("-in three.fa -g 1", 0, environment);
    EXPECT_EQ(count(failed.probe, "init"), 1) << environment;
    EXPECT_NE(failed.status, 0) << environment;
    EXPECT_NE(failed.status, 124) << environment << ": timed out";
    EXPECT_EQ(failed.out.find("output file"), std::string::npos) << failed.out;
    if (!failed.out.empty()) {
      EXPECT_TRUE(failed.out.ends_with("ERROR STARTING MPI !!!\n\n")) << failed.out;
    }
    EXPECT_FALSE(std::filesystem::exists(path("three.zorvi"))) << environment;
  }
}

// What the dynamic linker reports loading (LD_DEBUG=files) during a run in the scratch folder,
// without the probe, which would bring MPI in itself.
std::string loadedLibraries(const std::string& dir, const std::string& launcher) {
  const std::string command = "cd '" + dir + "' && env LD_DEBUG=files timeout 60 " + launcher +
                              std::string(ZORVI_BINARY) +
                              " -in three.fa -g 1 2>&1 >/dev/null </dev/null";
  return zorvi::testing::runShell(command).out;
}

// A lone process does not even load the MPI library, whose transport libraries would run their
// start-up code as they load; a launched one does.
TEST_F(StartUp, AloneTheMpiLibraryIsNeverLoaded) {
  writeFile(path("three.fa"), kThree);
  EXPECT_EQ(loadedLibraries(dir_, "").find("libmpi"), std::string::npos);
  EXPECT_NE(loadedLibraries(dir_, std::string(ZORVI_MPIEXEC) + " -n 1 ").find("libmpi"),
            std::string::npos);
}

}  // namespace
