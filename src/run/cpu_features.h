#pragma once
// What the processor offers the vector kernels, asked once per process. This is the only code
// that asks the processor; the kernel tables (lcs/lcs_kernels.h) choose from its answer.
//
// Vector code is compiled only where `ZORVI_SIMD && defined(__x86_64__)` holds (ZORVI_SIMD is
// 1 or 0, from CMake's option of that name); elsewhere every answer here is false and every
// kernel is the scalar one. SSE2 belongs to every x86-64 processor and is not asked for.

namespace zorvi {

struct CpuFeatures {
  bool avx2 = false;               // 256-bit integer vectors
  bool avx512 = false;             // 512-bit vectors, with byte lanes and masks on narrower ones
  bool splitsWideVectors = false;  // runs each 256-bit operation as two halves (first Zen cores)
};

// The answers for this processor, asked on the first call.
const CpuFeatures& cpuFeatures();

}  // namespace zorvi
