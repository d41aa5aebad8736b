#pragma once
// The LCS stage's kernels, each chosen once for this processor from what run/cpu_features.h
// reports: the AVX2 form where the build holds it and the processor runs it, else the scalar
// form, which every build holds. Every form gives the same vectors, word for word.

#include <cstddef>
#include <cstdint>
#include <string>

#include "lcs/band_lcs.h"
#include "lcs/bit_columns.h"

namespace zorvi {

// fillColumns's parameters (lcs/bit_columns.h).
using FillColumnsKernel = void (*)(const RowMasks& masks, std::size_t used, const std::string& B,
                                   std::size_t from, std::size_t to, const std::uint64_t* before,
                                   std::uint64_t* out);
// fillBand's parameters (lcs/band_lcs.h).
using FillBandKernel = void (*)(const RowMasks& masks, const Band& band, const std::string& B,
                                std::size_t from, std::size_t to, std::size_t top,
                                const std::uint64_t* before, std::uint64_t* out);

struct LcsKernels {
  FillColumnsKernel fillColumns = nullptr;  // fillColumnsVector or fillColumnsScalar
  FillBandKernel fillBand = nullptr;        // fillBandVector or fillBandScalar
  bool groupFill = false;                   // groupLcs runs here (lcs/pair_group.h)
  bool groupsGain = false;  // and is faster than one pair at a time, so the passes use it
};

// The kernels for this processor, chosen on the first call.
const LcsKernels& lcsKernels();

}  // namespace zorvi
