#pragma once
// One sequence against a batch of up to kBatchLanes others at once: the alignment of each pair is
// that of alignProfiles on the two one-row profiles, bit for bit, but the lanes run side by side
// through the same rows, so that the chain of each row's gaps in the columns' sequence (which a
// single alignment must follow cell after cell) runs for several pairs at a time.

#include <string>
#include <vector>

#include "align/profile/profile.h"
#include "align/profile/profile_dp.h"
#include "align/profile/score_model.h"

namespace zorvi::profile {

// Up to kBatchLanes pairs run side by side; batches of up to half as many run in a layout of
// half the width.
inline constexpr int kBatchLanes = 16;

// The forms of the kernel: the widest the processor runs, eight lanes to a register where the
// processor has 256-bit vectors, or the four-lane one every processor runs (the same results;
// the tests run all three).
enum class BatchKernel { kWidest, kEightLanes, kFourLanes };

// The tables of one batch, kept by a caller that runs many batches on one thread so that each
// batch reuses the memory of the one before (a fresh traceback of a few megabytes a batch costs
// its first touches, page by page). The contents carry nothing from one batch to the next.
struct BatchWorkspace {
  std::vector<float> pm, px, py, cm, cx, cy;
  std::vector<unsigned char> trace;
};

// Aligns `a` (rows) against each of `bs` (columns, at most kBatchLanes), every sequence
// nonempty, each pair as alignProfiles(Profile(a, 1, model), Profile(b, 1, model), model) with
// its whole traceback kept. The result's k-th alignment is that of bs[k].
std::vector<Alignment> alignSequenceBatch(const std::string& a,
                                          const std::vector<const std::string*>& bs,
                                          const ScoreModel& model,
                                          BatchKernel kernel = BatchKernel::kWidest);

// The same with the one-row profiles made beforehand: pa is Profile(a, 1, model) and each of
// pbs that of its sequence, so that a caller aligning every sequence with many others makes
// each profile once. With `work`, the tables live there (one workspace per thread).
std::vector<Alignment> alignSequenceBatch(const std::string& a, const Profile& pa,
                                          const std::vector<const Profile*>& pbs,
                                          const ScoreModel& model,
                                          BatchKernel kernel = BatchKernel::kWidest,
                                          BatchWorkspace* work = nullptr);

}  // namespace zorvi::profile
