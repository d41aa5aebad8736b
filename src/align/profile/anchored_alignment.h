#pragma once
// The accurate alignment of a set of sequences on a backbone (a common subsequence of them):
// chosen backbone letters stand in columns of their own at their earliest places, and every
// segment between them is aligned progressively.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "align/profile/accurate_settings.h"
#include "align/profile/library_join.h"
#include "align/profile/refinement.h"
#include "align/profile/score_model.h"
#include "run/compact_rows.h"

namespace zorvi::profile {

// How far the rows of an alignment stop short of the family's ends: for each row, the share of
// all residues that lie in columns before its residue at 5 % of its length or after its residue
// at 95 %, less the 10 % of its own residues cut off there (0 when negative); the mean over the
// rows. A fragment or a member beside others' long end extensions leaves much of the family
// beyond its ends; a full-length member, even one without an inner insertion the others hold,
// leaves little (the trimmed residues keep a stray letter or two at the ends from counting).
// 0 for no rows or no residues.
double endOverhang(const std::vector<std::string>& rows);

// Rows of one length, row i spelling sequences[i] without its gaps; no column is all gaps
// (input '-' included). A backbone that is not a subsequence of every row anchors nothing.
// When `refined` is given it receives what the refinement did.
std::vector<std::string> anchoredAlignment(const std::vector<std::string>& sequences,
                                           const std::string& backbone,
                                           const AccurateSettings& settings,
                                           RefineStats* refined = nullptr);

// anchoredAlignment's rows in the compact form. Where neither the second pass nor the
// refinement nor the pair library runs, the rows are never laid out (the joins' column maps are
// composed instead), so the alignment takes a few bytes a letter, not one a cell.
CompactRows anchoredCompactAlignment(const std::vector<std::string>& sequences,
                                     const std::string& backbone, const AccurateSettings& settings);

}  // namespace zorvi::profile
