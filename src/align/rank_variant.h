#pragma once
// What the accurate start of each rank varies, so that the ranks' candidates differ where the
// alignment is uncertain: gap costs, the k-mer length of the guide tree's distances, end gaps,
// the pair bonus, the pair library's threshold and join gaps, the order and depth of refinement,
// the score of a transition between bases, the anchor columns; and every rank but 0 aligns
// families of up to kSecondTreeTo members a second time along a tree of its first alignment.
// Drawn from the rank number and the alphabet alone, so a run can be repeated; rank 0 keeps the
// settings it is given (the measured best), so one rank builds what it always built.

#include "align/profile/accurate_settings.h"
#include "align/substitution.h"

namespace zorvi {

// Factors of the base settings, and the change of the k-mer length, of one rank.
struct RankVariant {
  float open = 1.0f;      // gap opening, inner and terminal
  float extend = 1.0f;    // gap extension, inner and terminal
  float terminal = 1.0f;  // the terminal costs on top
  int kmerStep = 0;       // added to the k-mer length (the alphabet's own when the base has none)
  // The pair library of small families builds its start from these, not from the guide tree.
  float offset = 0.0f;    // added to the bonus on every residue pair
  float keep = 1.0f;      // factor of the library's keep threshold
  float joinOpen = 0.0f;  // added to the gap opening of the library's joins (column-score units)
  // Nucleotide families only: added to the score of a transition (A/G, C/T), which stays between
  // the transversion's score and the match's.
  int transition = 0;
  // Factor of the refinement's least number of table cells: deeper refinement of the families
  // whose budget is that least one, the budget of larger ones as it is.
  float refine = 1.0f;
  // No anchor columns: the whole sequences aligned progressively.
  bool unanchored = false;
  // The second pass along a tree of the first alignment's identities at every size up to
  // kSecondTreeTo members, not only where rank 0 takes it.
  bool secondTree = false;
  // The refinement takes the tree's edges in an order drawn from the rank (rank 0: from the
  // root down), so candidates of the guide-tree path differ there too.
};

// The largest family the ranks other than 0 align a second time. On the tuning families of 300
// to 1,000 members that pass lifts a candidate by up to 0.12 SP for about three times the
// start's time (a few tenths of a second); at 2,000 protein members it took five to eight times
// the start's time, more than one rank's whole run.
constexpr int kSecondTreeTo = 1000;

// The variant of `rank` for families of `alphabet`: a fixed table for ranks 1 to 7 (one for
// protein, one for DNA and RNA), and combinations of its entries drawn from the rank number
// beyond. Rank 0 (and a negative rank) gets the identity.
RankVariant rankVariant(int rank, Alphabet alphabet);

// `base` with the variant of `rank` applied.
profile::AccurateSettings rankSettings(const profile::AccurateSettings& base, Alphabet alphabet,
                                       int rank);

}  // namespace zorvi
