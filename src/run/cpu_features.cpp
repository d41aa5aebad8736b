// Asks the processor once what it offers (run/cpu_features.h).

#include "run/cpu_features.h"

namespace zorvi {

namespace {

CpuFeatures ask() {
  CpuFeatures f;
#if ZORVI_SIMD && defined(__x86_64__)
  f.avx2 = __builtin_cpu_supports("avx2");
  f.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl");
  // The first Zen cores split every 256-bit operation in two, which leaves four lanes of one
  // register no faster than one word at a time.
  f.splitsWideVectors = __builtin_cpu_is("znver1");
#endif
  return f;
}

}  // namespace

const CpuFeatures& cpuFeatures() {
  static const CpuFeatures features = ask();
  return features;
}

}  // namespace zorvi
