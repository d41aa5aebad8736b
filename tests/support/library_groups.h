#pragma once
// Random aligned groups of the pair library's joins, for tests of what reads them.

#include <random>
#include <vector>

#include "align/profile/library_join.h"

namespace zorvi::testing {

// A group of the given members (sequence numbers, with lengths[member] letters each), joined
// one member at a time along random paths.
profile::LibraryGroup randomGroup(std::mt19937& rng, const std::vector<int>& members,
                                  const std::vector<int>& lengths);

}  // namespace zorvi::testing
