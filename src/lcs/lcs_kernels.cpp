// Chooses the LCS stage's kernels once (lcs/lcs_kernels.h).

#include "lcs/lcs_kernels.h"

#include "run/cpu_features.h"

namespace zorvi {

namespace {

LcsKernels choose() {
  LcsKernels k;
  k.fillColumns = fillColumnsScalar;
  k.fillBand = fillBandScalar;
#if ZORVI_SIMD && defined(__x86_64__)
  const CpuFeatures& cpu = cpuFeatures();
  if (cpu.avx2) {
    k.fillColumns = fillColumnsVector;
    k.fillBand = fillBandVector;
  }
  // The group fill advances four pairs in the lanes of one AVX2 register: where the processor
  // splits every 256-bit operation in two, it is no faster than one pair at a time.
  k.groupFill = cpu.avx2;
  k.groupsGain = cpu.avx2 && !cpu.splitsWideVectors;
#else
  // Without vector code the group fill runs its lanes one after another: correct, and no gain.
  k.groupFill = true;
#endif
  return k;
}

}  // namespace

const LcsKernels& lcsKernels() {
  static const LcsKernels kernels = choose();
  return kernels;
}

}  // namespace zorvi
