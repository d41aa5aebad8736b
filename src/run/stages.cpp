#include "run/stages.h"

#include "evolve/evolution.h"
#include "lcs/plcs.h"
#include "run/mpi_exchange.h"
#include "run/run_state.h"

namespace zorvi {

StagesEnd runStages(int generations) {
  RunState& s = state();
  if (s.TOTAL < 2) {
    if (s.my_id != 0) return StagesEnd::kDone;
    return GAo() == RunEnd::kReported ? StagesEnd::kDone : StagesEnd::kFailed;
  }
  switch (LCSi()) {
    case LcsStage::kDone: break;
    case LcsStage::kUnreadable:
      // Every rank reads the file itself; one that cannot must not let the others report a
      // result built on empty sequences.
      return StagesEnd::kInputLost;
    case LcsStage::kTooLarge: return StagesEnd::kFailed;
  }
  MpiExchange exchange;
  return GAp(generations, exchange) == RunEnd::kReported ? StagesEnd::kDone : StagesEnd::kFailed;
}

}  // namespace zorvi
