#pragma once
// The counts behind the distance of two rows of an alignment: the columns where both rows hold a
// residue, and of those the columns where the residues are the same.

#include <cstddef>

namespace zorvi::profile {

struct PairIdentity {
  std::size_t both = 0;  // columns where neither row holds '-'
  std::size_t same = 0;  // ... and both hold the same letter
};

// Over the first `length` columns of rows `a` and `b`. Branch-free in blocks of byte counters,
// which the compiler turns into vector code: the second guide tree of a family of 1,000 members
// compares half a million pairs of rows.
PairIdentity pairIdentity(const char* a, const char* b, std::size_t length);

}  // namespace zorvi::profile
