// The fixed operator schedule of a generation and of the closing phase.

#include <cstdlib>

#include "evolve/evolution.h"
#include "run/run_state.h"

namespace zorvi {

int drawStride() { return state().my_id == 0 ? 1 : std::rand() % 2 + 1; }

void generationBody(Population& pop, int generation) {
  bool moved = false;
  for (int len = 11; len >= 6; --len) {
    const int stride = drawStride();
    moved = false;
    pop.mGapRS_3(moved, len, 1, stride, 0);
    moved = false;
    pop.mGapRF_3(moved, len, 1, stride, 0);
  }
  pop.evaluatePopulation(generation);
  for (int len = 10; len >= 3; --len) {
    const int stride = drawStride();
    moved = false;
    pop.mGapRS_2(moved, len, 1, stride, 0);
    moved = false;
    pop.mGapRF_2(moved, len, 1, stride, 0);
  }
  pop.evaluatePopulation(generation);
  for (int len = 10; len >= 2; --len) {
    const int stride = drawStride();
    moved = false;
    pop.mGapRS_1(moved, len, 1, stride, 0);
    pop.mGapRF_1(false, len, 1, stride, 0);
  }
  pop.evaluatePopulation(generation);
  for (int len = 5; len >= 1; --len) {
    const int stride = drawStride();
    moved = false;
    pop.mGapRS_G(moved, len, 1, stride, 0);
    pop.mGapRF_G(false, len, 1, stride, 0);
  }
  pop.evaluatePopulation(generation);
  for (int len = 5; len >= 3; --len) {
    const int stride = drawStride();
    moved = false;
    pop.mGapRF_2S(moved, len, 1, stride, 0);
  }
  pop.evaluatePopulation(generation);
}

void closingPhase(Population& pop, int generation) {
  bool moved = false;
  for (int len = 2; len >= 1; --len) {
    const int stride = drawStride();
    moved = false;
    pop.mGapLS_1S(moved, len, 1, stride, 0);
    pop.evaluatePopulation(generation);
  }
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
