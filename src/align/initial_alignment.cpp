// The initial alignment: the column walk that gives every backbone letter a column of its own.
//
// Column c is final once its turn is over (later insertions all lie to its right), so each row
// is a cursor into its sequence: at turn c the row holds its next unread letter in column c.
// In step (every row holds the backbone letter b there) all cursors advance; out of step, a row
// holding b gets a gap in column c and keeps its b for the next column, while every other row
// keeps its letter in column c and advances. Building the rows by appending is thus exactly the
// walk that inserts gaps into the rows, without its quadratic shifting.

#include "align/population.h"
#include "run/run_state.h"

namespace zorvi {

Population::Population(int) {
  RunState& s = state();
  const int total = s.TOTAL;
  s.aChromo.assign(static_cast<std::size_t>(total) + 1, std::string());
  std::vector<std::size_t> cursor(static_cast<std::size_t>(total), 0);
  std::vector<std::string> rows(static_cast<std::size_t>(total));

  std::int64_t k = 0;
  while (k < s.LLCS) {
    // The walk ends when some row has no column c left (possible only with '-' in the input,
    // where the backbone need not be a subsequence of every row).
    bool rowEnded = false;
    bool inStep = true;
    const char b = s.lcs[static_cast<std::size_t>(k)];
    for (int i = 0; i < total; ++i) {
      if (cursor[i] >= s.seq[i].size()) {
        rowEnded = true;
        break;
      }
      if (s.seq[i][cursor[i]] != b) inStep = false;
    }
    if (rowEnded) break;
    for (int i = 0; i < total; ++i) {
      const char here = s.seq[i][cursor[i]];
      if (!inStep && here == b) {
        rows[i].push_back('-');
      } else {
        rows[i].push_back(here);
        ++cursor[i];
      }
    }
    if (inStep) ++k;
  }
  for (int i = 0; i < total; ++i) {
    rows[i].append(s.seq[i], cursor[i], std::string::npos);
    s.seq[i] = rows[i];
    s.aChromo[i] = std::move(rows[i]);
  }
  sameLength();
  s.max_MSA = total > 0 ? static_cast<std::int64_t>(s.aChromo[0].size()) : 0;
}

}  // namespace zorvi
