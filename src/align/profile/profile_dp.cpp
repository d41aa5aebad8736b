// The recurrences, for rows i of a and columns j of b:
//   M(i,j) = s(i,j) + max(M, X, Y)(i-1,j-1)
//   X(i,j) = max(M(i-1,j) - open, X(i-1,j), Y(i-1,j) - open) - extend     (a's column, gap in b)
//   Y(i,j) = max(M(i,j-1) - open, Y(i,j-1), X(i,j-1) - open) - extend     (b's column, gap in a)
// where X's costs are scaled by the residue factor of a's column i and Y's by that of b's
// column j (see GapCosts::residueScaling), and each opening cost besides by the opening share
// of the boundary where the gap goes: boundary j of b for X, boundary i of a for Y (see
// GapCosts::openByRows).
// X uses the terminal costs in column 0 and the last column, Y in row 0 and the last row, each
// end only where the gap costs say that end is terminal.
// Ties go to M, then X, then Y, in every maximum; the plain twin in the tests keeps that order.
// The rows are filled by the one form of the recurrence in profile_row.h, four columns at a time
// where the build has vector code and one at a time elsewhere, with the same bits either way.

#include "align/profile/profile_dp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "align/profile/lane_scalar.h"
#include "align/profile/lane_sse2.h"
#include "align/profile/profile_row.h"

namespace zorvi::profile {

namespace {

constexpr float kNone = -1e30f;

enum State : unsigned char { kM = 0, kX = 1, kY = 2 };

struct Row {
  std::vector<float> m, x, y;
  explicit Row(std::size_t n = 0) : m(n, kNone), x(n, kNone), y(n, kNone) {}
};

class Aligner {
 public:
  Aligner(const Profile& a, const Profile& b, const ScoreModel& model)
      : a_(a), b_(b), g_(model.gaps()), n_(a.width()), m_(b.width()) {
    // Against an empty profile the first column is the last one too.
    const bool startX = g_.terminalStart || (m_ == 0 && g_.terminalEnd);
    const bool startY = g_.terminalStart || (n_ == 0 && g_.terminalEnd);
    startXOpen_ = startX ? g_.termOpen : g_.open;
    startXExtend_ = startX ? g_.termExtend : g_.extend;
    startYOpen_ = startY ? g_.termOpen : g_.open;
    startYExtend_ = startY ? g_.termExtend : g_.extend;
    endOpen_ = g_.terminalEnd ? g_.termOpen : g_.open;
    endExtend_ = g_.terminalEnd ? g_.termExtend : g_.extend;
    yFactor_.resize(static_cast<std::size_t>(m_));
    scores_.resize(static_cast<std::size_t>(m_));
    for (int j = 0; j < m_; ++j) yFactor_[j] = factor(b_, j);
    xOpenShape_.resize(static_cast<std::size_t>(m_) + 1);
    for (int j = 0; j <= m_; ++j) xOpenShape_[j] = openShape(b_, j);
    for (int j = 0; j < m_; ++j) {
      yOpenStart_.push_back(yFactor_[j] * startYOpen_);
      yExtendStart_.push_back(yFactor_[j] * startYExtend_);
      yOpenInner_.push_back(yFactor_[j] * g_.open);
      yExtendInner_.push_back(yFactor_[j] * g_.extend);
      yOpenEnd_.push_back(yFactor_[j] * endOpen_);
      yExtendEnd_.push_back(yFactor_[j] * endExtend_);
    }
  }

  float factor(const Profile& p, int column) const {
    return 1.0f - g_.residueScaling * (1.0f - p.residueShare(column));
  }

  // How much of an opening cost a gap at boundary k of p pays.
  float openShape(const Profile& p, int k) const {
    return 1.0f - g_.openByRows * (1.0f - p.openShare(k));
  }

  // Row 0 over columns 0..hi (the rest stays kNone).
  Row firstRow(int hi) const {
    Row r(static_cast<std::size_t>(m_) + 1);
    r.m[0] = 0;
    fillY<false>(YRow{r.m.data(), r.x.data(), r.y.data(), yOpenStart_.data(), yExtendStart_.data(),
                      openShape(a_, 0), hi, nullptr});
    return r;
  }
  Row firstRow() const { return firstRow(m_); }

  // Row i from row i-1 (`prev`), into `cur`; the traceback bytes of its cells into `trace`
  // (m+1 bytes, indexed by column) when given: bits 0-1 M's predecessor, 2-3 X's, 4-5 Y's.
  // Only columns lo..hi are filled; the cells of `prev` and `cur` outside the band they are
  // filled in must hold kNone, so that no path leaves the band.
  void nextRow(int i, const Row& prev, Row& cur, unsigned char* trace) const {
    nextRow(i, prev, cur, trace, 0, m_);
  }
  void nextRow(int i, const Row& prev, Row& cur, unsigned char* trace, int lo, int hi) const {
    if (trace) {
      fillRow<true>(i, prev, cur, trace, lo, hi);
    } else {
      fillRow<false>(i, prev, cur, nullptr, lo, hi);
    }
  }

  int rows() const { return n_; }
  int columns() const { return m_; }

 private:
  // One row; the costs of every column are read from tables made once per alignment.
  template <bool kTrace>
  void fillRow(int i, const Row& prev, Row& cur, unsigned char* trace, int lo, int hi) const {
    const bool lastRow = i == n_;
    const float fa = factor(a_, i - 1);
    const int first = std::max(lo, 1);  // the first column past column 0
    a_.rowScores(i - 1, b_, scores_.data(), first - 1, hi);
    MatchAndXRow row{
        prev.m.data(),    prev.x.data(),      prev.y.data(), scores_.data(), xOpenShape_.data(),
        fa * startXOpen_, fa * startXExtend_, cur.m.data(),  cur.x.data(),   trace};
    if (lo == 0) {
      cur.m[0] = kNone;
      cur.y[0] = kNone;
      ScalarLane::State tx;
      cur.x[0] = xCells<ScalarLane>(row, 0, row.xOpen, row.xExtend, tx);
      if constexpr (kTrace) trace[0] = static_cast<unsigned char>(tx << 2);
    }
    // M and X for the whole row first, a lane of columns at a time; the last column takes the
    // end costs of X, so the lanes stop before it.
    row.xOpen = fa * g_.open;
    row.xExtend = fa * g_.extend;
    const int inner = std::min(hi + 1, m_);
    int j = first;
#if ZORVI_SIMD && defined(__x86_64__)
    j = fillMatchAndX<Sse2Lane, kTrace>(row, j, inner);
#endif
    j = fillMatchAndX<ScalarLane, kTrace>(row, j, inner);
    if (m_ > 0 && hi == m_) {
      row.xOpen = fa * endOpen_;
      row.xExtend = fa * endExtend_;
      fillMatchAndX<ScalarLane, kTrace>(row, j, m_ + 1);
    }
    // Y from column `first` on: its left neighbour there is column 0's kNone or a cell outside
    // the band.
    const int off = first - 1;
    const float* yOpen = lastRow ? yOpenEnd_.data() : yOpenInner_.data();
    const float* yExtend = lastRow ? yExtendEnd_.data() : yExtendInner_.data();
    fillY<kTrace>(YRow{cur.m.data() + off, cur.x.data() + off, cur.y.data() + off, yOpen + off,
                       yExtend + off, openShape(a_, i), std::max(hi - off, 0),
                       kTrace ? trace + off : nullptr});
  }

  const Profile& a_;
  const Profile& b_;
  const GapCosts& g_;
  int n_, m_;
  float startXOpen_, startXExtend_, startYOpen_, startYExtend_, endOpen_, endExtend_;
  std::vector<float> yFactor_;
  std::vector<float> xOpenShape_;  // openShape of b's boundaries 0..m
  // Y's costs by column: in row 0, inner rows and the last row.
  std::vector<float> yOpenStart_, yExtendStart_, yOpenInner_, yExtendInner_, yOpenEnd_, yExtendEnd_;
  mutable std::vector<float> scores_;  // the column scores of the row being filled
};

// Walks back through rows (r0, r1] of a block whose trace is `trace` (row r0+1 first), from
// cell (i, j) in `state`, appending steps in reverse. Stops on leaving the block downward.
void traceBlock(const std::vector<unsigned char>& trace, int r0, int columns, int& i, int& j,
                unsigned char& state, std::vector<Step>& reversed) {
  while (i > r0) {
    if (j == 0) {
      // Column 0 holds only gaps in b, back to the corner.
      reversed.push_back(Step::kAOnly);
      --i;
      state = kX;
      continue;
    }
    traceStep(trace[static_cast<std::size_t>(i - r0 - 1) * (columns + 1) + j], state, i, j,
              reversed);
  }
}

}  // namespace

Alignment alignProfiles(const Profile& a, const Profile& b, const ScoreModel& model,
                        std::size_t fullTableCells, std::size_t blockRows) {
  Aligner al(a, b, model);
  const int n = al.rows();
  const int m = al.columns();
  const std::size_t cols = static_cast<std::size_t>(m) + 1;
  const std::size_t cells = (static_cast<std::size_t>(n) + 1) * cols;
  std::size_t block = static_cast<std::size_t>(n);
  if (cells > fullTableCells) {
    block = blockRows > 0 ? blockRows
                          : static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  }
  block = std::max<std::size_t>(block, 1);

  // Forward pass: the checkpoint rows 0, B, 2B, ...; with one block the whole trace as well.
  const bool oneBlock = block >= static_cast<std::size_t>(n);
  std::vector<Row> checkpoints;
  std::vector<unsigned char> trace;
  if (oneBlock) trace.resize(static_cast<std::size_t>(n) * cols);
  Row prev = al.firstRow();
  checkpoints.push_back(prev);
  Row cur(cols);
  for (int i = 1; i <= n; ++i) {
    al.nextRow(i, prev, cur, oneBlock ? &trace[static_cast<std::size_t>(i - 1) * cols] : nullptr);
    std::swap(prev, cur);
    if (!oneBlock && static_cast<std::size_t>(i) % block == 0 && i < n) checkpoints.push_back(prev);
  }
  Alignment result;
  unsigned char state;
  result.score = best3<ScalarLane>(prev.m[m], prev.x[m], prev.y[m], state);

  std::vector<Step> reversed;
  reversed.reserve(static_cast<std::size_t>(n + m));
  int i = n;
  int j = m;
  if (oneBlock) {
    traceBlock(trace, 0, m, i, j, state, reversed);
  } else {
    while (i > 0) {
      const std::size_t k = static_cast<std::size_t>(i - 1) / block;
      const int r0 = static_cast<int>(k * block);
      const int r1 = std::min(n, static_cast<int>((k + 1) * block));
      trace.assign(static_cast<std::size_t>(r1 - r0) * cols, 0);
      Row p = checkpoints[k];
      for (int r = r0 + 1; r <= r1; ++r) {
        al.nextRow(r, p, cur, &trace[static_cast<std::size_t>(r - r0 - 1) * cols]);
        std::swap(p, cur);
      }
      traceBlock(trace, r0, m, i, j, state, reversed);
    }
  }
  // Row 0 holds only gaps in a.
  for (; j > 0; --j) reversed.push_back(Step::kBOnly);
  result.path.assign(reversed.rbegin(), reversed.rend());
  return result;
}

namespace {

// The band of row i: the columns within halfWidth of the diagonal from (0, 0) to (n, m), whose
// ends never fall as i rises.
struct Band {
  int n, m, halfWidth;
  int center(int i) const {
    return n == 0 ? m
                  : static_cast<int>((static_cast<std::int64_t>(i) * m + n / 2) /
                                     static_cast<std::int64_t>(n));
  }
  int lo(int i) const { return std::max(0, center(i) - halfWidth); }
  int hi(int i) const { return i == n ? m : std::min(m, center(i) + halfWidth); }
  // Whether cell (i, j) lies within `slack` columns of an edge of the band that is not an edge
  // of the table, where a path outside the band might have done better.
  bool nearEdge(int i, int j, int slack) const {
    const int l = lo(i);
    const int h = hi(i);
    if (l > 0 && j <= l + slack) return true;
    if (h < m && j >= h - slack) return true;
    return i > 0 && hi(i - 1) < m && j >= hi(i - 1) - slack;
  }
};

// Sets the cells lo..hi of a row to kNone.
void clearBand(Row& r, int lo, int hi) {
  if (hi < lo) return;
  std::fill(r.m.begin() + lo, r.m.begin() + hi + 1, kNone);
  std::fill(r.x.begin() + lo, r.x.begin() + hi + 1, kNone);
  std::fill(r.y.begin() + lo, r.y.begin() + hi + 1, kNone);
}

}  // namespace

std::size_t bandTraceBytes(int n, int m, int halfWidth) {
  const Band band{n, m, halfWidth};
  std::size_t bytes = 0;
  for (int i = 1; i <= n; ++i) bytes += static_cast<std::size_t>(band.hi(i) - band.lo(i) + 1);
  return bytes;
}

Alignment alignProfilesInBand(const Profile& a, const Profile& b, const ScoreModel& model,
                              int halfWidth, int slack, bool& nearEdge) {
  Aligner al(a, b, model);
  const int n = al.rows();
  const int m = al.columns();
  const Band band{n, m, std::max(halfWidth, 0)};
  const std::size_t cols = static_cast<std::size_t>(m) + 1;
  // The trace of row i's band stands at offset[i]; a row's bytes are made in a row of their own
  // (indexed by column, as the full form makes them) and then copied in.
  std::vector<std::size_t> offset(static_cast<std::size_t>(n) + 2, 0);
  for (int i = 1; i <= n; ++i) {
    offset[i + 1] = offset[i] + static_cast<std::size_t>(band.hi(i) - band.lo(i) + 1);
  }
  std::vector<unsigned char> trace(offset[n + 1]);
  std::vector<unsigned char> rowTrace(cols);
  Row prev = al.firstRow(band.hi(0));
  Row cur(cols);
  // What each row buffer holds besides kNone: prev row 0's band, cur nothing yet.
  int prevLo = 0, prevHi = band.hi(0);
  int curLo = 0, curHi = -1;
  for (int i = 1; i <= n; ++i) {
    clearBand(cur, curLo, curHi);
    const int lo = band.lo(i);
    const int hi = band.hi(i);
    al.nextRow(i, prev, cur, rowTrace.data(), lo, hi);
    std::copy(rowTrace.begin() + lo, rowTrace.begin() + hi + 1, trace.begin() + offset[i]);
    std::swap(prev, cur);
    curLo = prevLo;
    curHi = prevHi;
    prevLo = lo;
    prevHi = hi;
  }
  Alignment result;
  unsigned char state;
  result.score = best3<ScalarLane>(prev.m[m], prev.x[m], prev.y[m], state);

  nearEdge = false;
  std::vector<Step> reversed;
  reversed.reserve(static_cast<std::size_t>(n + m));
  int i = n;
  int j = m;
  while (i > 0) {
    if (j < band.lo(i) || j > band.hi(i) || band.nearEdge(i, j, slack)) {
      nearEdge = true;
      return result;
    }
    if (j == 0) {
      reversed.push_back(Step::kAOnly);
      --i;
      state = kX;
      continue;
    }
    traceStep(trace[offset[i] + static_cast<std::size_t>(j - band.lo(i))], state, i, j, reversed);
  }
  if (band.nearEdge(0, j, slack)) {
    nearEdge = true;
    return result;
  }
  for (; j > 0; --j) reversed.push_back(Step::kBOnly);
  result.path.assign(reversed.rbegin(), reversed.rend());
  return result;
}

Alignment alignLongProfiles(const Profile& a, const Profile& b, const ScoreModel& model,
                            const BandOptions& options) {
  const int n = a.width();
  const int m = b.width();
  const double cells = (n + 1.0) * (m + 1.0);
  if (cells >= options.fromCells && options.halfWidth > 0) {
    // The band may keep as many trace bytes as the blocked form keeps of its table, so that a
    // band costs no more memory than the table it stands for.
    const double block = std::ceil(std::sqrt(static_cast<double>(n)));
    const double blockedBytes =
        block * (m + 1.0) + (n / block + 2) * 3.0 * sizeof(float) * (m + 1.0);
    const double most = std::max(blockedBytes, static_cast<double>(kFullTableCells));
    for (int w = options.halfWidth; w < std::max(n, m); w *= 2) {
      if (static_cast<double>(bandTraceBytes(n, m, w)) > most) break;
      bool nearEdge = false;
      Alignment inBand = alignProfilesInBand(a, b, model, w, w / 4, nearEdge);
      if (!nearEdge) return inBand;
    }
  }
  return alignProfiles(a, b, model);
}

}  // namespace zorvi::profile
