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
#include <cstdlib>
#include <deque>
#include <new>

#include <sys/mman.h>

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

// Bytes of pages of their own, handed back to the system when freed. A band's trace is freed
// by the thread that made it; kept by the allocator instead, as large blocks freed on many
// threads are, the traces of a family's long joins would stay with every thread that made one.
class PageBytes {
 public:
  explicit PageBytes(std::size_t n) : n_(n) {
    if (n_ == 0) return;
    void* p = mmap(nullptr, n_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    p_ = static_cast<unsigned char*>(p);
  }
  ~PageBytes() {
    if (p_) munmap(p_, n_);
  }
  PageBytes(const PageBytes&) = delete;
  PageBytes& operator=(const PageBytes&) = delete;
  unsigned char* data() { return p_; }
  unsigned char& operator[](std::size_t k) { return p_[k]; }

 private:
  unsigned char* p_ = nullptr;
  std::size_t n_;
};

// Sets the cells lo..hi of a row to kNone.
void clearBand(Row& r, int lo, int hi) {
  if (hi < lo) return;
  std::fill(r.m.begin() + lo, r.m.begin() + hi + 1, kNone);
  std::fill(r.x.begin() + lo, r.x.begin() + hi + 1, kNone);
  std::fill(r.y.begin() + lo, r.y.begin() + hi + 1, kNone);
}

// Whether cell (i, j) lies within `slack` columns of an edge of the band that is not an edge of
// the table, its own row's or the row's above (whose cells its paths come from).
bool nearEdge(const BandRows& band, int m, int i, int j, int slack) {
  const auto near = [&](int r, int at) {
    const int lo = band.lo[static_cast<std::size_t>(r)];
    const int hi = band.hi[static_cast<std::size_t>(r)];
    return (lo > 0 && at <= lo + slack) || (hi < m && at >= hi - slack);
  };
  return near(i, j) || (i > 0 && (near(i - 1, j) || near(i - 1, j - 1)));
}

// Two pairs of the chain confirm each other when they lie within this many rows of each other and
// this many columns off each other's diagonal.
constexpr int kConfirmRows = 2000;
constexpr int kConfirmShift = 16;

}  // namespace

BandRows bandAround(const std::vector<int>& center, int m, int halfWidth) {
  BandRows band;
  const int rows = static_cast<int>(center.size());
  band.lo.resize(center.size());
  band.hi.resize(center.size());
  // Row i reaches halfWidth columns either side of its centre and the centres of the rows from
  // halfWidth before it to the next one (on the left) and from the one before it to halfWidth
  // after it (on the right): every cell within halfWidth rows or columns of the centre's path,
  // and the centres next to it wherever the centre jumps. The windows' least and most centres
  // are kept in queues of rising and falling centres.
  std::deque<int> least, most;
  int pushedLeast = 0, pushedMost = 0;
  for (int i = 0; i < rows; ++i) {
    for (; pushedLeast <= std::min(rows - 1, i + 1); ++pushedLeast) {
      while (!least.empty() && center[least.back()] >= center[pushedLeast]) least.pop_back();
      least.push_back(pushedLeast);
    }
    while (least.front() < i - halfWidth) least.pop_front();
    for (; pushedMost <= std::min(rows - 1, i + halfWidth); ++pushedMost) {
      while (!most.empty() && center[most.back()] <= center[pushedMost]) most.pop_back();
      most.push_back(pushedMost);
    }
    while (most.front() < i - 1) most.pop_front();
    band.lo[i] = std::clamp(std::min(center[i] - halfWidth, center[least.front()]), 0, m);
    band.hi[i] = std::clamp(std::max(center[i] + halfWidth, center[most.front()]), 0, m);
  }
  if (rows > 0) {
    band.lo[0] = 0;
    band.hi[rows - 1] = m;
  }
  return band;
}

std::vector<int> bandCenter(const Profile& a, const Profile& b, int residues) {
  const int n = a.width();
  const int m = b.width();
  std::vector<int> center(static_cast<std::size_t>(n) + 1);
  // Words of k heaviest residues long enough that chance rarely repeats one in a long profile
  // (about 2^24 words; 11 letters of DNA, 6 of protein).
  const double base = residues + 1.0;
  const int k = std::max(4, static_cast<int>(std::ceil(24.0 / std::log2(std::max(base, 2.0)))));
  const auto words = [&](const Profile& p) {
    // Word at column c (or ~0 when a column of it has no residue), one per column that starts k.
    std::vector<std::uint64_t> w;
    const int width = p.width();
    if (width < k) return w;
    std::vector<int> heavy(static_cast<std::size_t>(width));
    for (int c = 0; c < width; ++c) heavy[c] = p.heaviest(c);
    w.resize(static_cast<std::size_t>(width - k + 1));
    for (int c = 0; c + k <= width; ++c) {
      std::uint64_t word = 0;
      for (int t = 0; t < k && word != ~std::uint64_t{0}; ++t) {
        const int r = heavy[static_cast<std::size_t>(c + t)];
        word = r < 0 ? ~std::uint64_t{0} : word * static_cast<std::uint64_t>(base) + r + 1;
      }
      w[static_cast<std::size_t>(c)] = word;
    }
    return w;
  };
  const std::vector<std::uint64_t> wa = words(a);
  const std::vector<std::uint64_t> wb = words(b);
  // Words that stand once in each profile pair their columns; sorted, equal words side by side.
  std::vector<std::pair<std::uint64_t, int>> sa, sb;
  for (std::size_t c = 0; c < wa.size(); ++c) {
    if (wa[c] != ~std::uint64_t{0}) sa.emplace_back(wa[c], static_cast<int>(c));
  }
  for (std::size_t c = 0; c < wb.size(); ++c) {
    if (wb[c] != ~std::uint64_t{0}) sb.emplace_back(wb[c], static_cast<int>(c));
  }
  std::sort(sa.begin(), sa.end());
  std::sort(sb.begin(), sb.end());
  std::vector<std::pair<int, int>> pairs;  // (column of a, column of b)
  std::size_t x = 0, y = 0;
  while (x < sa.size() && y < sb.size()) {
    if (sa[x].first < sb[y].first) {
      ++x;
    } else if (sb[y].first < sa[x].first) {
      ++y;
    } else {
      std::size_t xe = x, ye = y;
      while (xe < sa.size() && sa[xe].first == sa[x].first) ++xe;
      while (ye < sb.size() && sb[ye].first == sb[y].first) ++ye;
      if (xe - x == 1 && ye - y == 1) pairs.emplace_back(sa[x].second, sb[y].second);
      x = xe;
      y = ye;
    }
  }
  std::sort(pairs.begin(), pairs.end());
  // The longest chain rising in both columns (patience sorting over b's columns).
  std::vector<int> tails;     // tails[l]: the pair ending the best chain of l + 1 pairs
  std::vector<int> before(pairs.size(), -1);
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const int j = pairs[p].second;
    const auto at = std::lower_bound(tails.begin(), tails.end(), j,
                                     [&](int t, int v) { return pairs[t].second < v; });
    if (at != tails.begin()) before[p] = *(at - 1);
    if (at == tails.end()) {
      tails.push_back(static_cast<int>(p));
    } else {
      *at = static_cast<int>(p);
    }
  }
  std::vector<std::pair<int, int>> rising;
  for (int p = tails.empty() ? -1 : tails.back(); p >= 0; p = before[p]) {
    rising.push_back(pairs[p]);
  }
  std::reverse(rising.begin(), rising.end());
  // A pair that chance made fits into the chain too, anywhere between its neighbours; only pairs
  // with another pair of the chain nearly on their diagonal, past their own word (overlapping
  // words of one shared stretch do not count) and not far off, are kept: chance rarely gives two
  // such, so the centre follows what the profiles share, or else the diagonal.
  std::vector<char> confirmed(rising.size(), 0);
  for (std::size_t p = 0; p < rising.size(); ++p) {
    for (std::size_t q = p + 1;
         q < rising.size() && rising[q].first - rising[p].first <= kConfirmRows; ++q) {
      const int di = rising[q].first - rising[p].first;
      const int dd = (rising[q].second - rising[q].first) - (rising[p].second - rising[p].first);
      if (di >= k && std::abs(dd) <= kConfirmShift) {
        confirmed[p] = confirmed[q] = 1;
        break;
      }
    }
  }
  std::vector<std::pair<int, int>> chain = {{0, 0}};
  for (std::size_t p = 0; p < rising.size(); ++p) {
    const bool kept = confirmed[p] != 0;
    if (!kept) continue;
    const auto [i, j] = rising[p];
    if (chain.size() == 1) {
      // Before the first pair the centre keeps to its diagonal back to the table's edge, where
      // an overhanging end of one profile starts.
      const int d = j - i;
      if (d != 0) chain.emplace_back(std::max(0, -d), std::max(0, d));
    }
    if (i > chain.back().first && i < n && j >= chain.back().second && j < m) {
      chain.emplace_back(i, j);
    }
  }
  if (chain.size() > 1) {
    // ... and after the last pair on to the far edge.
    const auto [i, j] = chain.back();
    const int d = j - i;
    const std::pair<int, int> edge = {std::min(n, m - d), std::min(m, n + d)};
    if (edge.first > i && edge != std::make_pair(n, m)) chain.push_back(edge);
  }
  chain.emplace_back(n, m);
  // The centre runs straight between the chain's points.
  for (std::size_t q = 0; q + 1 < chain.size(); ++q) {
    const auto [i0, j0] = chain[q];
    const auto [i1, j1] = chain[q + 1];
    for (int i = i0; i <= i1; ++i) {
      center[static_cast<std::size_t>(i)] =
          i1 == i0 ? j1
                   : j0 + static_cast<int>((static_cast<std::int64_t>(i - i0) * (j1 - j0) +
                                            (i1 - i0) / 2) /
                                           (i1 - i0));
    }
  }
  // Row 0 starts at the corner, whatever stretch of it the centre jumps.
  center[0] = 0;
  return center;
}

Alignment alignProfilesInBand(const Profile& a, const Profile& b, const ScoreModel& model,
                              const BandRows& band, int slack, bool& near,
                              std::size_t traceBytes) {
  Aligner al(a, b, model);
  const int n = al.rows();
  const int m = al.columns();
  const std::size_t cols = static_cast<std::size_t>(m) + 1;
  const auto lo = [&](int i) { return band.lo[static_cast<std::size_t>(i)]; };
  const auto hi = [&](int i) { return band.hi[static_cast<std::size_t>(i)]; };
  // The trace of row i's band stands at offset[i]; a row's bytes are made in a row of their own
  // (indexed by column, as the full form makes them) and then copied in.
  std::vector<std::size_t> offset(static_cast<std::size_t>(n) + 2, 0);
  for (int i = 1; i <= n; ++i) {
    offset[i + 1] = offset[i] + static_cast<std::size_t>(std::max(hi(i) - lo(i) + 1, 0));
  }
  // A band whose trace would pass traceBytes keeps every block-th row of the forward pass and
  // fills the trace of one block of rows at a time in the traceback, as alignProfiles does.
  int block = n;
  if (offset[n + 1] > traceBytes) {
    block = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
  }
  const bool oneBlock = block >= n;
  struct Checkpoint {
    Row row;
    int lo, hi;
  };
  std::vector<Checkpoint> checkpoints;
  std::vector<unsigned char> rowTrace(cols);
  // Fills rows r0+1..r1 from row r0 (`prev`, which holds kNone outside prevLo..prevHi and is
  // left holding row r1); the trace of row i goes to out + offset[i] - offset[r0 + 1] when `out`
  // is given, and without it the rows at multiples of the block are kept.
  const auto fillRows = [&](int r0, int r1, Row& prev, int prevLo, int prevHi,
                            unsigned char* out) {
    Row cur(cols);
    int curLo = 0, curHi = -1;  // what cur holds besides kNone
    for (int i = r0 + 1; i <= r1; ++i) {
      clearBand(cur, curLo, curHi);
      al.nextRow(i, prev, cur, out ? rowTrace.data() : nullptr, lo(i), hi(i));
      if (out) {
        std::copy(rowTrace.begin() + lo(i), rowTrace.begin() + hi(i) + 1,
                  out + (offset[i] - offset[r0 + 1]));
      }
      std::swap(prev, cur);
      curLo = prevLo;
      curHi = prevHi;
      prevLo = lo(i);
      prevHi = hi(i);
      if (!out && i % block == 0 && i < n) checkpoints.push_back({prev, prevLo, prevHi});
    }
  };
  PageBytes trace(oneBlock ? offset[n + 1] : 0);
  Row last = al.firstRow(hi(0));
  if (!oneBlock) checkpoints.push_back({last, 0, hi(0)});
  fillRows(0, n, last, 0, hi(0), oneBlock ? trace.data() : nullptr);
  Alignment result;
  unsigned char state;
  result.score = best3<ScalarLane>(last.m[m], last.x[m], last.y[m], state);

  // A band that holds no path at all (possible only about a centre that falls back).
  near = result.score <= kNone / 2;
  if (near) return result;
  std::size_t blockBytes = 0;
  if (!oneBlock) {
    for (int r0 = 0; r0 < n; r0 += block) {
      const int r1 = std::min(n, r0 + block);
      blockBytes = std::max(blockBytes, offset[r1 + 1] - offset[r0 + 1]);
    }
  }
  PageBytes blockTrace(blockBytes);
  int loaded = -1;
  std::size_t base = 0;  // offset of the first row of the trace held
  const unsigned char* held = oneBlock ? trace.data() : blockTrace.data();
  std::vector<Step> reversed;
  reversed.reserve(static_cast<std::size_t>(n + m));
  int i = n;
  int j = m;
  while (i > 0) {
    if (j < lo(i) || j > hi(i) || nearEdge(band, m, i, j, slack)) {
      near = true;
      return result;
    }
    if (j == 0) {
      reversed.push_back(Step::kAOnly);
      --i;
      state = kX;
      continue;
    }
    if (!oneBlock && (i - 1) / block != loaded) {
      loaded = (i - 1) / block;
      const int r0 = loaded * block;
      Checkpoint& from = checkpoints[static_cast<std::size_t>(loaded)];
      Row p = from.row;
      fillRows(r0, std::min(n, r0 + block), p, from.lo, from.hi, blockTrace.data());
      base = offset[r0 + 1];
    }
    traceStep(held[offset[i] - base + static_cast<std::size_t>(j - lo(i))], state, i, j, reversed);
  }
  if (j > hi(0) || nearEdge(band, m, 0, j, slack)) {
    near = true;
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
  if (cells < options.fromCells || options.halfWidth <= 0 || n == 0 || m == 0) {
    return alignProfiles(a, b, model);
  }
  // A band may keep as many trace bytes as the blocked form keeps of its table, so that it
  // costs no more memory than the table it stands for; a wider one is filled in blocks.
  const double block = std::ceil(std::sqrt(static_cast<double>(n)));
  const double blockedBytes = block * (m + 1.0) + (n / block + 2) * 3.0 * sizeof(float) * (m + 1.0);
  const auto most = static_cast<std::size_t>(std::max(blockedBytes, static_cast<double>(kFullTableCells)));
  // Two centres: the chain of shared words, which follows profiles that run off the diagonal,
  // and the diagonal, which keeps closer to divergent profiles whose words are too few to
  // chain. A band's path counts when it keeps within 3/8 of the half width of its centre (so
  // that the band of half the width holds it too and scores the same); of the bands of one
  // width whose paths count, the higher score is taken.
  std::vector<std::vector<int>> centers = {bandCenter(a, b, model.residueCount())};
  std::vector<int> straight(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    straight[i] = static_cast<int>((static_cast<std::int64_t>(i) * m + n / 2) / n);
  }
  if (straight != centers[0]) centers.push_back(std::move(straight));
  const auto bandBytes = [&](const BandRows& band) {
    double bytes = 0;
    for (int i = 1; i <= n; ++i) bytes += band.hi[i] - band.lo[i] + 1.0;
    return bytes;
  };
  // Bands of more than half the table's cells are not worth it: two of them, each filled twice
  // in blocks, cost what the whole table does.
  for (int w = options.halfWidth; w < std::max(n, m); w *= 2) {
    bool fits = false;
    bool found = false;
    Alignment best;
    for (const std::vector<int>& center : centers) {
      const BandRows band = bandAround(center, m, w);
      if (2 * bandBytes(band) > cells) continue;
      fits = true;
      bool near = false;
      Alignment inBand = alignProfilesInBand(a, b, model, band, w - 3 * w / 8, near, most);
      if (!near && (!found || inBand.score > best.score)) {
        best = std::move(inBand);
        found = true;
      }
    }
    if (found) return best;
    if (!fits) break;
  }
  return alignProfiles(a, b, model);
}

}  // namespace zorvi::profile
