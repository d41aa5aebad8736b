// Chooses the alignment stage's kernels once (align/kernels/align_kernels.h).

#include "align/kernels/align_kernels.h"

namespace zorvi {

namespace {

AlignKernels choose() {
  AlignKernels k;
  k.countKinds = countKindsScalar;
  k.countKindsWide = countKindsWideScalar;
  k.scanRow = scanRowScalar;
#if ZORVI_SIMD && defined(__x86_64__)
  // These replace the scalar defaults set above, so each pointer is filled in either build.
  k.countKinds = countKindsSse2;
  k.countKindsWide = countKindsWideSse2;
  k.scanRow = scanRowSse2;
  k.countsGain = true;
#endif
  return k;
}

}  // namespace

const AlignKernels& alignKernels() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const AlignKernels kernels = choose();
  return kernels;
}

}  // namespace zorvi
