#pragma once
// Profile against profile alignment with affine gap costs (three-state Gotoh recurrences).
// Long profiles are aligned in linear space: the forward pass keeps every B-th row of the
// tables, and the traceback recomputes one block of B rows at a time, so the result is exactly
// that of the full-table form.

#include <cstddef>
#include <cstdint>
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

// A band of the alignment table: row i (0..n) holds the columns lo[i]..hi[i]; row 0 starts at
// column 0 and row n ends at column m.
struct BandRows {
  std::vector<int> lo, hi;
};

// The cells within halfWidth rows or columns of the path of the centres center[i] (0 <= i <= n),
// reaching also the centres of the rows next to each, so that the band holds a path wherever a
// rising centre jumps.
BandRows bandAround(const std::vector<int>& center, int m, int halfWidth);

// A centre for the band of a (rows) against b (columns), center[0] = 0 to center[n] = m: the
// longest rising chain of the words of heaviest residues that stand once in each profile, and
// straight lines between its points (the diagonal when there is none). `residues` is the
// model's residue count.
std::vector<int> bandCenter(const Profile& a, const Profile& b, int residues);

// The best alignment of a against b among the paths within `band` (cells outside it count as
// unreachable), so that where alignProfiles' path keeps within the band this is its alignment,
// path and score alike. `near` tells whether the path comes within `slack` columns of an edge
// of the band that is not an edge of the table (where a wider band might find a better path);
// the path is left empty then. A band of more than traceBytes cells keeps every sqrt(n)-th row
// of its forward pass and recomputes one block of rows at a time for the traceback, with the
// same result.
Alignment alignProfilesInBand(const Profile& a, const Profile& b, const ScoreModel& model,
                              const BandRows& band, int slack, bool& near,
                              std::size_t traceBytes = SIZE_MAX);

struct BandOptions {
  double fromCells = 1 << 24;  // tables of fewer cells are aligned whole
  int halfWidth = 256;         // the first band's half width
};

// alignProfiles' alignment of long profiles, found in a band first: about bandCenter and about
// the diagonal, a band's path counting when it keeps within 3/8 of the half width of its centre
// (the higher score of those that count is taken). The band is doubled until one counts, and
// the whole table is aligned once a band would hold more than half its cells. A band keeps at
// most the bytes the blocked whole table keeps; a wider one is filled in blocks. Where the
// whole table's path keeps within the band, the band's path is that path; a better path than
// the band's would have to leave a band that held its own path well inside. That is a
// judgement, not a proof: on related long sequences it measured the same as the whole table.
Alignment alignLongProfiles(const Profile& a, const Profile& b, const ScoreModel& model,
                            const BandOptions& options = BandOptions());

}  // namespace zorvi::profile
