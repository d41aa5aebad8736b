/*
 * Finds the best global alignment of n against m positions from a ready table of pair scores, with
 * affine gap costs that are scaled at the ends. Three states are kept per cell: M pairs two
 * positions, X consumes one of a, Y one of b. Scores need only the previous and current row, while
 * the trace keeps a byte for every cell so that the path can be walked back from the far corner.
 */
#include "reference/join_reference.h"

#include <utility>

#include "align/profile/profile_dp.h"
#include "align/profile/profile_row.h"

namespace zorvi::reference {

namespace {

// Marks an unreachable state: low enough never to win, yet finite, so subtracting gap costs from
// it stays harmless.
constexpr float kNone = -1e30f;

}  // namespace

profile::Alignment alignOnScoresReference(const std::vector<float>& scores, int n, int m,
                                          const profile::LibrarySettings& gaps) {
  const std::size_t cols = static_cast<std::size_t>(m) + 1;
  const float o = gaps.open;
  const float e = gaps.extend;
  // Opening and extension are both charged on a gap's first position. With open 10, extend 1 and
  // term 0.5, a gap of three costs 13 inside and 6.5 at an end.
  const float to = gaps.open * gaps.term;
  const float te = gaps.extend * gaps.term;
  std::vector<float> pm(cols, kNone), px(cols, kNone), py(cols, kNone);
  std::vector<float> cm(cols, kNone), cx(cols, kNone), cy(cols, kNone);
  // trace byte: bits 0-1 M's predecessor, 2-3 X's, 4-5 Y's.
  std::vector<unsigned char> trace((static_cast<std::size_t>(n) + 1) * cols, 0);
  float v;
  pm[0] = 0;
  for (int j = 1; j <= m; ++j) {
    // Row 0 is an end of a: its gaps cost the terminal costs.
    unsigned char t;
    v = profile::best3<profile::ScalarLane>(pm[j - 1] - to, px[j - 1] - to, py[j - 1], t);
    py[j] = v - te;
    trace[j] = static_cast<unsigned char>(t << 4);
  }
  for (int i = 1; i <= n; ++i) {
    const float* s = scores.data() + static_cast<std::size_t>(i - 1) * m;
    unsigned char* tr = trace.data() + static_cast<std::size_t>(i) * cols;
    const bool lastRow = i == n;
    cm[0] = kNone;
    cy[0] = kNone;
    unsigned char tx;
    v = profile::best3<profile::ScalarLane>(pm[0] - to, px[0], py[0] - to, tx);
    cx[0] = v - te;
    tr[0] = static_cast<unsigned char>(tx << 2);
    for (int j = 1; j <= m; ++j) {
      unsigned char tm;
      v = profile::best3<profile::ScalarLane>(pm[j - 1], px[j - 1], py[j - 1], tm);
      cm[j] = v + s[j - 1];
      const bool lastColumn = j == m;
      const float xo = lastColumn ? to : o;
      const float xe = lastColumn ? te : e;
      v = profile::best3<profile::ScalarLane>(pm[j] - xo, px[j], py[j] - xo, tx);
      cx[j] = v - xe;
      const float yo = lastRow ? to : o;
      const float ye = lastRow ? te : e;
      unsigned char ty;
      // Y reads the current row at j - 1, so cells must be filled left to right, whereas M and X
      // read only the previous row.
      v = profile::best3<profile::ScalarLane>(cm[j - 1] - yo, cx[j - 1] - yo, cy[j - 1], ty);
      cy[j] = v - ye;
      // For example, predecessors 1 for M, 0 for X and 2 for Y pack into 1 + 0 + 32 = 33.
      tr[j] = static_cast<unsigned char>(tm | (tx << 2) | (ty << 4));
    }
    std::swap(pm, cm);
    std::swap(px, cx);
    std::swap(py, cy);
  }
  profile::Alignment result;
  unsigned char state;
  // The last swap left row n in the p arrays; with n = 0 they still hold row 0.
  result.score = profile::best3<profile::ScalarLane>(pm[m], px[m], py[m], state);
  std::vector<profile::Step> reversed;
  int i = n;
  int j = m;
  while (i > 0 || j > 0) {
    // On an edge only one kind of step is left, and the trace bytes there hold only that state's
    // predecessor.
    if (i == 0) state = 2;
    if (j == 0) state = 1;
    profile::traceStep(trace[static_cast<std::size_t>(i) * cols + j], state, i, j, reversed);
  }
  result.path.assign(reversed.rbegin(), reversed.rend());
  return result;
}

}  // namespace zorvi::reference
