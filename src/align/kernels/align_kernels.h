#pragma once
// The alignment stage's out-of-line kernels, each chosen once: the SSE2 form where the build
// holds vector code (every x86-64 processor runs it, so run/cpu_features.h need not be asked),
// else the scalar form, which every build holds. The 16-byte masks of align/kernels/byte_masks.h
// are inline and chosen by the build alone.

#include "align/kernels/count_kinds.h"
#include "align/kernels/row_scan.h"

namespace zorvi {

struct AlignKernels {
  CountKindsKernel countKinds = nullptr;          // countKindsSse2 or countKindsScalar
  CountKindsWideKernel countKindsWide = nullptr;  // countKindsWideSse2 or countKindsWideScalar
  ScanRowKernel scanRow = nullptr;                // scanRowSse2 or scanRowScalar
  // The byte counts are faster than a byte-by-byte tally, so the evaluation tries them first.
  bool countsGain = false;
};

// The kernels for this build, chosen on the first call.
const AlignKernels& alignKernels();

}  // namespace zorvi
