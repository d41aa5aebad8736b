#pragma once
// What the accurate start of each rank varies, so that the ranks' candidates differ where the
// alignment is uncertain: gap costs, the k-mer length of the guide tree's distances, end gaps.
// Drawn from the rank number alone, so a run can be repeated; rank 0 keeps the settings it is
// given (the measured best), so one rank builds what it always built.

#include "align/profile/anchored_alignment.h"
#include "align/substitution.h"

namespace zorvi {

// Factors of the base settings, and the change of the k-mer length, of one rank.
struct RankVariant {
  float open = 1.0f;      // gap opening, inner and terminal
  float extend = 1.0f;    // gap extension, inner and terminal
  float terminal = 1.0f;  // the terminal costs on top
  int kmerStep = 0;       // added to the k-mer length (the alphabet's own when the base has none)
  // Further knobs of the accurate start (the substitution matrix, the order of refinement) join
  // here as they come, each drawn like the ones above.
};

// The variant of `rank`: a fixed table for ranks 1 to 7, and combinations of its entries drawn
// from the rank number beyond. Rank 0 (and a negative rank) gets the identity.
RankVariant rankVariant(int rank);

// `base` with the variant of `rank` applied.
profile::AccurateSettings rankSettings(const profile::AccurateSettings& base, Alphabet alphabet,
                                       int rank);

}  // namespace zorvi
