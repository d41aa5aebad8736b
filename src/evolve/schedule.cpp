// The fixed operator schedule of a generation and of the closing phase.

#include <cstdlib>

#include "align/live_gaps.h"
#include "evolve/evolution.h"
#include "run/run_state.h"

namespace zorvi {

namespace {

// Runs `calls` for every loop value from `high` down to `low`, each with a stride drawn
// before its first call and shared by the calls of that value.
template <class Calls>
void forEachLoopValue(int high, int low, Calls calls) {
  for (int value = high; value >= low; --value) calls(value, drawStride());
}

}  // namespace

int drawStride() { return state().my_id == 0 ? 1 : std::rand() % 2 + 1; }

// Five groups; every call of a group sees the marks and gap counts of the evaluation before the
// group, and `moved` starts false in every call.
void generationBody(Population& pop, int generation) {
  const LiveGaps live;  // one gap tally for all the calls: only operators write the rows here
  bool moved = false;
  forEachLoopValue(11, 6, [&](int len, int stride) {
    moved = false;
    pop.mGapRS_3(moved, len, 1, stride, 0);
    moved = false;
    pop.mGapRF_3(moved, len, 1, stride, 0);
  });
  pop.evaluatePopulation(generation);
  forEachLoopValue(10, 3, [&](int len, int stride) {
    moved = false;
    pop.mGapRS_2(moved, len, 1, stride, 0);
    moved = false;
    pop.mGapRF_2(moved, len, 1, stride, 0);
  });
  pop.evaluatePopulation(generation);
  forEachLoopValue(10, 2, [&](int len, int stride) {
    moved = false;
    pop.mGapRS_1(moved, len, 1, stride, 0);
    pop.mGapRF_1(false, len, 1, stride, 0);
  });
  pop.evaluatePopulation(generation);
  forEachLoopValue(5, 1, [&](int len, int stride) {
    moved = false;
    pop.mGapRS_G(moved, len, 1, stride, 0);
    pop.mGapRF_G(false, len, 1, stride, 0);
  });
  pop.evaluatePopulation(generation);
  forEachLoopValue(5, 3, [&](int len, int stride) {
    moved = false;
    pop.mGapRF_2S(moved, len, 1, stride, 0);
  });
  pop.evaluatePopulation(generation);
}

// Four groups, an evaluation after every call; only the first draws strides.
void closingPhase(Population& pop, int generation) {
  const LiveGaps live;
  bool moved = false;
  forEachLoopValue(2, 1, [&](int len, int stride) {
    moved = false;
    pop.mGapLS_1S(moved, len, 1, stride, 0);
    pop.evaluatePopulation(generation);
  });
  for (int first = 3; first >= 1; --first) {
    pop.mGapn(false, first, 1);
    pop.evaluatePopulation(generation);
  }
  pop.mGapn(false, 1, 0);
  pop.evaluatePopulation(generation);
  pop.mGapn1(false, 1, 1);
  pop.evaluatePopulation(generation);
}

}  // namespace zorvi
