#include "run/driver.h"

#include <mpi.h>

#include <cstdlib>
#include <ctime>
#include <new>

#include "evolve/evolution.h"
#include "lcs/plcs.h"
#include "run/command_line.h"
#include "run/console.h"
#include "run/counting_pass.h"
#include "run/mpi_exchange.h"
#include "run/report_target.h"
#include "run/run_state.h"
#include "run/usage.h"

namespace zorvi {

namespace {

constexpr int kFailure = -1;
constexpr int kAbortStatus = 255;  // what MPI_Abort makes every rank exit with

int finish(int status) {
  MPI_Finalize();
  return status;
}

// The work of the run once the input is counted: what the stages report decides the status.
int dispatch(int generations) {
  RunState& s = state();
  if (s.TOTAL < 2) {
    if (s.my_id != 0) return 0;
    return GAo() == RunEnd::kReported ? 0 : kFailure;
  }
  switch (LCSi()) {
    case LcsStage::kDone:
      break;
    case LcsStage::kUnreadable:
      // Every rank reads the file itself; one that cannot must not let the others report a
      // result built on empty sequences.
      awaitOutputRead();
      MPI_Abort(MPI_COMM_WORLD, kAbortStatus);
      return kFailure;
    case LcsStage::kTooLarge:
      return kFailure;
  }
  MpiExchange exchange;
  return GAp(generations, exchange) == RunEnd::kReported ? 0 : kFailure;
}

}  // namespace

int runDriver(int argc, char** argv) {
  RunState& s = state();
  s.F5 = s.F4 = s.F3 = s.F2 = s.F1 = 0;

  const int started = MPI_Init(&argc, &argv);
  if (started != MPI_SUCCESS) {
    msg();
    say("ERROR STARTING MPI !!!");
    say("");
    MPI_Abort(MPI_COMM_WORLD, started);
    return kFailure;
  }
  MPI_Comm_size(MPI_COMM_WORLD, &s.p);
  MPI_Comm_rank(MPI_COMM_WORLD, &s.my_id);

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
    awaitOutputRead();
    MPI_Abort(MPI_COMM_WORLD, kAbortStatus);
    return kFailure;
  }

  // The one input-size limit that matters is checked before the LCS stage; should memory still
  // run out on some rank, the run ends with a message instead of an escaping exception, and the
  // other ranks, which may be waiting for this one, are ended with it.
  int status = kFailure;
  try {
    status = dispatch(line->generations);
  } catch (const std::bad_alloc&) {
    say("NOT ENOUGH MEMORY FOR THIS INPUT !!!");
    awaitOutputRead();
    MPI_Abort(MPI_COMM_WORLD, kAbortStatus);
    return kFailure;
  }
  return finish(status);
}

}  // namespace zorvi
