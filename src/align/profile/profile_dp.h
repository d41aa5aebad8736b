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

// One step back along a traceback: `t` is the trace byte of cell (i, j) (bits 0-1 the state
// before M, 2-3 before X, 4-5 before Y; states 0 M, 1 X, 2 Y), `state` the cell's state. Appends
// the cell's step to `reversed` and moves (i, j) and `state` to the cell before it.
inline void traceStep(unsigned char t, unsigned char& state, int& i, int& j,
                      std::vector<Step>& reversed) {
  if (state == 0) {
    reversed.push_back(Step::kBoth);
    state = t & 3;
    --i;
    --j;
  } else if (state == 1) {
    reversed.push_back(Step::kAOnly);
    state = (t >> 2) & 3;
    --i;
  } else {
    reversed.push_back(Step::kBOnly);
    state = (t >> 4) & 3;
    --j;
  }
}

// Tables of up to this many cells keep the whole traceback by default.
inline constexpr std::size_t kFullTableCells = std::size_t{1} << 23;

// The best alignment of a (rows) against b (columns). Tables of up to `fullTableCells` cells
// keep the whole traceback; larger ones use blocks of `blockRows` rows (0: about the square
// root of a's width).
Alignment alignProfiles(const Profile& a, const Profile& b, const ScoreModel& model,
                        std::size_t fullTableCells = kFullTableCells, std::size_t blockRows = 0);

// The best alignment of a against b among the paths that keep within halfWidth columns of the
// diagonal from (0, 0) to (n, m) (rounded to a column in each row; the last row reaches column
// m). Cells outside the band count as unreachable, so where alignProfiles' path keeps within
// the band this is its alignment, path and score alike. `nearEdge` tells whether the path found
// comes within `slack` columns of an edge of the band that is not an edge of the table (where
// a wider band might find a better path); the path is left empty then.
Alignment alignProfilesInBand(const Profile& a, const Profile& b, const ScoreModel& model,
                              int halfWidth, int slack, bool& nearEdge);

// The trace bytes alignProfilesInBand keeps for widths n and m.
std::size_t bandTraceBytes(int n, int m, int halfWidth);

struct BandOptions {
  double fromCells = 1 << 24;  // tables of fewer cells are aligned whole
  int halfWidth = 256;         // the first band's half width
};

// alignProfiles' alignment of long profiles, found in a band first: the band is doubled while
// the path comes within a quarter of its half width of its edge, and the whole table is aligned
// when the band would keep more bytes than the blocked whole table does. A path that keeps
// well inside its band is taken for the whole table's: on related long sequences the best path
// keeps near the diagonal, and a better one would have to leave the band and come back.
Alignment alignLongProfiles(const Profile& a, const Profile& b, const ScoreModel& model,
                            const BandOptions& options = BandOptions());

}  // namespace zorvi::profile
