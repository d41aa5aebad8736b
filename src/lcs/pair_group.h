#pragma once
// The LCS of up to four pairs that share one row string, their column vectors advanced together
// in the four 64-bit lanes of one AVX2 register: the row string's match masks serve every lane,
// so one vector step fills a word of four tables. Exactly the vectors, the paths and the results
// of pairLcs for each pair.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lcs/bit_columns.h"

namespace zorvi {

// Pairs one group advances together.
constexpr std::size_t kGroupLanes = 4;

// Scratch space of one thread for the groups of a pass, reused from group to group.
struct GroupScratch {
  std::vector<std::uint64_t> columns;      // the vectors of one block of columns, lanes interleaved
  std::vector<std::uint64_t> checkpoints;  // every block's first vector, lanes interleaved
};

// Whether this processor runs the group fill, and whether it gains there: lcsKernels().groupFill
// and .groupsGain (lcs/lcs_kernels.h).

// What one group costs against one pair, both on one thread (micro benchmark LcsPass).
constexpr double kGroupCost = 2.0;

// The pairs each group of a pass of `pairs` pairs takes on `threads` threads: the count, 1 to
// kGroupLanes, whose rounds of groups cost least, the larger on a tie.
std::size_t groupLanesFor(std::size_t pairs, std::size_t threads);

// For each lane k < lanes (1 to kGroupLanes), what pairLcs(masks, *B[k], ...) leaves in *lcs[k].
// The vectors of the group take at most `budgetBytes` when they all fit; otherwise one vector
// per block of columns is kept and each block is computed again when the tracebacks reach it.
// Needs lcsKernels().groupFill and a row string of at least one letter.
void groupLcs(const RowMasks& masks, const std::string* const* B, std::size_t lanes,
              std::size_t budgetBytes, GroupScratch& scratch, std::string* const* lcs);

}  // namespace zorvi
