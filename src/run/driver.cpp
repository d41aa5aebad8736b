#include "run/driver.h"

#include <cstdlib>
#include <ctime>
#include <new>
#include <optional>

#include "run/command_line.h"
#include "run/console.h"
#include "run/counting_pass.h"
#include "run/mpi_session.h"
#include "run/report_target.h"
#include "run/run_state.h"
#include "run/stages.h"
#include "run/usage.h"

namespace zorvi {

namespace {

constexpr int kFailure = -1;
constexpr int kAbortStatus = 255;  // what abortRun makes every rank exit with

int finish(int status) {
  finishSession();
  return status;
}

// The work of the run once the input is counted: what the stages report decides the status.
int dispatch(int generations) {
  switch (runStages(generations)) {
    case StagesEnd::kDone: return 0;
    case StagesEnd::kFailed: return kFailure;
    case StagesEnd::kInputLost: abortRun(kAbortStatus); return kFailure;
  }
  return kFailure;
}

// The run from the command line on, once MPI is up.
int run(int argc, char** argv) {
  RunState& s = state();
  const std::optional<CommandLine> line = parseCommandLine(argc, argv);
  if (!line) {
    if (s.my_id == 0) msg();
    return finish(kFailure);
  }
  s.file_seq = line->inputFile;
  s.file_msa = reportName(s.file_seq);
  s.accurate = line->accurate;

  if (getTOTAL() != 0) return finish(kFailure);
  if (reportWouldReplaceInput()) return finish(kFailure);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  if (s.my_id == 0) printBanner();
  // Only rank 0 looks, so the other ranks are ended from here.
  if (reportCannotBeCreated()) {
    abortRun(kAbortStatus);
    return kFailure;
  }
  return finish(dispatch(line->generations));
}

}  // namespace

int runDriver(int argc, char** argv) {
  RunState& s = state();
  s.F5 = s.F4 = s.F3 = s.F2 = s.F1 = 0;

  // A process that no launcher started is rank 0 of 1 and never starts MPI.
  const int started = startSession(&argc, &argv);
  if (started != 0) {
    msg();
    say("ERROR STARTING MPI !!!");
    say("");
    abortRun(started);
    return kFailure;
  }
  s.p = sessionSize();
  s.my_id = sessionRank();
  s.threads = sessionThreads();

  // The one input-size limit that matters is checked before the LCS stage; should memory still
  // run out on some rank (in the counting pass, a reader or any later stage), the run ends with
  // a message instead of an escaping exception, and the other ranks, which may be waiting for
  // this one, are ended with it. Nothing else is expected to throw; should anything, the run
  // ends the same way rather than by an abort.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    say("NOT ENOUGH MEMORY FOR THIS INPUT !!!");
  } catch (...) {
    say("UNEXPECTED ERROR !!!");
  }
  abortRun(kAbortStatus);
  return kFailure;
}

}  // namespace zorvi
