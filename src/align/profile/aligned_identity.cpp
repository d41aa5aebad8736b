/*
 * Compares two alignment rows column by column without branching, gathering byte counts per block
 * and adding them to wide totals.
 */
#include "align/profile/aligned_identity.h"

#include <algorithm>

namespace zorvi::profile {

PairIdentity pairIdentity(const char* a, const char* b, std::size_t length) {
  PairIdentity counts;
  // A block of at most 255 columns keeps its counts within a byte.
  constexpr std::size_t kBlock = 255;
  for (std::size_t start = 0; start < length; start += kBlock) {
    // The last block may be shorter: 600 columns run as 255, 255 and 90.
    const std::size_t end = std::min(length, start + kBlock);
    unsigned char both = 0;
    unsigned char same = 0;
    for (std::size_t c = start; c < end; ++c) {
      const unsigned char residueA = a[c] != '-';
      const unsigned char residueB = b[c] != '-';
      both = static_cast<unsigned char>(both + (residueA & residueB));
      // Testing only a is enough, since a letter equal to a residue is no gap either; 'a' and 'A'
      // count as different.
      same =
          static_cast<unsigned char>(same + (residueA & static_cast<unsigned char>(a[c] == b[c])));
    }
    counts.both += both;
    counts.same += same;
  }
  return counts;
}

}  // namespace zorvi::profile
