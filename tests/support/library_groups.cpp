/*
 * Builds a random aligned group by starting from one member's leaf group and joining the others in
 * list order, each along a freshly drawn path. The members list must not be empty.
 */
#include "support/library_groups.h"

namespace zorvi::testing {

profile::LibraryGroup randomGroup(std::mt19937& rng, const std::vector<int>& members,
                                  const std::vector<int>& lengths) {
  using profile::Step;
  profile::LibraryGroup g = profile::leafGroup(members[0], lengths[members[0]]);
  for (std::size_t k = 1; k < members.size(); ++k) {
    const profile::LibraryGroup b = profile::leafGroup(members[k], lengths[members[k]]);
    std::vector<Step> path;
    int i = 0;
    int j = 0;
    while (i < g.width || j < b.width) {
      // Drawn for every column, even when only one step is possible.
      const unsigned r = rng() % 3;
      if (i < g.width && j < b.width && r == 0) {
        path.push_back(Step::kBoth);
        ++i;
        ++j;
      } else if (i < g.width && (r == 1 || j == b.width)) {
        // Once b is used up, any draw lands here; once g is used up, any draw falls through to
        // kBOnly. Widths 3 and 2 thus give 3 to 5 columns.
        path.push_back(Step::kAOnly);
        ++i;
      } else {
        path.push_back(Step::kBOnly);
        ++j;
      }
    }
    g = profile::joinGroups(g, b, path);
  }
  return g;
}

}  // namespace zorvi::testing
