/*
 * Holds the one run state; a reset assigns over it, so held references stay valid.
 */
#include "run/run_state.h"

namespace zorvi {

namespace {
RunState& instance() {
  static RunState s;
  return s;
}
}  // namespace

RunState& state() { return instance(); }

void resetState() { instance() = RunState{}; }

}  // namespace zorvi
