#pragma once
// The work of a run once the input is counted and the generator seeded, shared by both drivers:
// the single-sequence run on rank 0, or the LCS stage and the generation loop on every rank.

namespace zorvi {

enum class StagesEnd {
  kDone,       // the result was delivered (or another rank delivers it)
  kFailed,     // a stage failed and has said why
  kInputLost,  // this rank could not read the input that the counting pass read; the other
               // ranks, which may be waiting for this one, must be ended with it
};

// Runs the stages that fit TOTAL, with `generations` as the generation limit.
StagesEnd runStages(int generations);

}  // namespace zorvi
