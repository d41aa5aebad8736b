#pragma once
// The consistency transformation in its plain form: for each pair of sequences a table of their
// positions, filled by the direct pair and then by every third sequence in increasing order,
// one pair at a time. The fast form in align/profile/pair_library.cpp must give the same library
// bit for bit.

#include <vector>

#include "align/profile/pair_library.h"

namespace zorvi::reference {

// thirds: the sequences that serve as third sequences, in increasing order (empty: all).
profile::PairLibrary consistentLibraryReference(const profile::PairAlignments& pairs,
                                                const std::vector<int>& lengths, float keep,
                                                const std::vector<int>& thirds = {});

}  // namespace zorvi::reference
