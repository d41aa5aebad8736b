#pragma once
// Profile against profile alignment with affine gap costs (three-state Gotoh recurrences).
// Long profiles are aligned in linear space: the forward pass keeps every B-th row of the
// tables, and the traceback recomputes one block of B rows at a time, so the result is exactly
// that of the full-table form.

#include <cstddef>
#include <vector>

#include "align/profile/profile.h"

namespace zorvi::profile {

struct Alignment {
  float score = 0;
  std::vector<Step> path;  // from the first columns to the last
};

// Tables of up to this many cells keep the whole traceback by default.
inline constexpr std::size_t kFullTableCells = std::size_t{1} << 23;

// The best alignment of a (rows) against b (columns). Tables of up to `fullTableCells` cells
// keep the whole traceback; larger ones use blocks of `blockRows` rows (0: about the square
// root of a's width).
Alignment alignProfiles(const Profile& a, const Profile& b, const ScoreModel& model,
                        std::size_t fullTableCells = kFullTableCells,
                        std::size_t blockRows = 0);

}  // namespace zorvi::profile
