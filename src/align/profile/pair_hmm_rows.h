#pragma once
// Row kernels of the pair model (pair_hmm.cpp): the largest cell of a row's three states, which
// decides the power of two the row is scaled by.

#include <cstddef>

namespace zorvi::profile {

// The largest of cells from .. to of r0, r1 and r2 (0 when there are none or all are 0). The
// cells are never below 0 and never NaN, so the largest is the same in any order: four or eight
// running maxima in vector lanes, where there are any.
float largestCell(const float* r0, const float* r1, const float* r2, std::size_t from,
                  std::size_t to);

// The same one cell after the other: the plain twin.
float largestCellPlain(const float* r0, const float* r1, const float* r2, std::size_t from,
                       std::size_t to);

}  // namespace zorvi::profile
