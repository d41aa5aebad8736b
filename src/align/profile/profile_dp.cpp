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

#include "align/profile/profile_dp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if ZORVI_SIMD && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace zorvi::profile {

namespace {

constexpr float kNone = -1e30f;

enum State : unsigned char { kM = 0, kX = 1, kY = 2 };

// Arg-max of three values with ties to the earlier one.
inline unsigned char best3(float m, float x, float y, float& out) {
  unsigned char s = kM;
  out = m;
  if (x > out) { out = x; s = kX; }
  if (y > out) { out = y; s = kY; }
  return s;
}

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

  Row firstRow() const {
    Row r(static_cast<std::size_t>(m_) + 1);
    r.m[0] = 0;
    const float shape = openShape(a_, 0);
    for (int j = 1; j <= m_; ++j) {
      float v;
      const float fb = yFactor_[j - 1];
      const float o = fb * startYOpen_ * shape;
      best3(r.m[j - 1] - o, r.x[j - 1] - o, r.y[j - 1], v);
      r.y[j] = v - fb * startYExtend_;
    }
    return r;
  }

  // Row i from row i-1 (`prev`), into `cur`; the traceback bytes of its cells into `trace`
  // (m+1 bytes) when given: bits 0-1 M's predecessor, 2-3 X's, 4-5 Y's.
  void nextRow(int i, const Row& prev, Row& cur, unsigned char* trace) const {
    if (trace) {
      fillRow<true>(i, prev, cur, trace);
    } else {
      fillRow<false>(i, prev, cur, nullptr);
    }
  }

  int rows() const { return n_; }
  int columns() const { return m_; }

 private:
  // One row; the left neighbour's three values stay in registers, the costs of every column
  // are read from tables made once per alignment.
  template <bool kTrace>
  void fillRow(int i, const Row& prev, Row& cur, unsigned char* trace) const {
    const bool lastRow = i == n_;
    const float* yOpen = lastRow ? yOpenEnd_.data() : yOpenInner_.data();
    const float* yExtend = lastRow ? yExtendEnd_.data() : yExtendInner_.data();
    const float fa = factor(a_, i - 1);
    const float yShape = openShape(a_, i);
    const float* xShape = xOpenShape_.data();
    a_.rowScores(i - 1, b_, scores_.data());
    const float* score = scores_.data();
    const float* pm = prev.m.data();
    const float* px = prev.x.data();
    const float* py = prev.y.data();
    float* cm = cur.m.data();
    float* cx = cur.x.data();
    float* cy = cur.y.data();
    float v;
    cm[0] = kNone;
    cy[0] = kNone;
    const float startX = fa * startXOpen_ * xShape[0];
    unsigned char tx = best3(pm[0] - startX, px[0], py[0] - startX, v);
    cx[0] = v - fa * startXExtend_;
    if constexpr (kTrace) trace[0] = static_cast<unsigned char>(tx << 2);
    const float xOpenInner = fa * g_.open;
    const float xExtendInner = fa * g_.extend;
    const float xOpenEnd = fa * endOpen_;
    const float xExtendEnd = fa * endExtend_;
    // M and X of a cell read only the row above, so a first pass fills them for the whole row,
    // four cells at a time; Y reads its left neighbour and follows in a second pass.
    int j = 1;
#if ZORVI_SIMD && defined(__x86_64__)
    {
      const __m128 open = _mm_set1_ps(xOpenInner);  // times the boundary's shape
      const __m128 extend = _mm_set1_ps(xExtendInner);
      const __m128i one = _mm_set1_epi32(1);
      const __m128i two = _mm_set1_epi32(2);
      // Arg-max of three lanes with ties to the earlier one, as best3.
      const auto best = [&](__m128 m, __m128 x, __m128 y, __m128i& state) {
        const __m128 takeX = _mm_cmpgt_ps(x, m);
        __m128 v = _mm_or_ps(_mm_and_ps(takeX, x), _mm_andnot_ps(takeX, m));
        const __m128 takeY = _mm_cmpgt_ps(y, v);
        v = _mm_or_ps(_mm_and_ps(takeY, y), _mm_andnot_ps(takeY, v));
        const __m128i ix = _mm_castps_si128(takeX);
        const __m128i iy = _mm_castps_si128(takeY);
        state = _mm_or_si128(_mm_and_si128(iy, two), _mm_andnot_si128(iy, _mm_and_si128(ix, one)));
        return v;
      };
      // The last column takes the end costs of X: the vectors stop before it.
      for (; j + 4 <= m_; j += 4) {
        __m128i tm, tx;
        const __m128 vm = best(_mm_loadu_ps(pm + j - 1), _mm_loadu_ps(px + j - 1),
                               _mm_loadu_ps(py + j - 1), tm);
        _mm_storeu_ps(cm + j, _mm_add_ps(vm, _mm_loadu_ps(score + j - 1)));
        const __m128 o = _mm_mul_ps(open, _mm_loadu_ps(xShape + j));
        const __m128 vx = best(_mm_sub_ps(_mm_loadu_ps(pm + j), o), _mm_loadu_ps(px + j),
                               _mm_sub_ps(_mm_loadu_ps(py + j), o), tx);
        _mm_storeu_ps(cx + j, _mm_sub_ps(vx, extend));
        if constexpr (kTrace) {
          const __m128i t = _mm_or_si128(tm, _mm_slli_epi32(tx, 2));
          const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(t, t), _mm_setzero_si128());
          const int packed = _mm_cvtsi128_si32(bytes);
          std::memcpy(trace + j, &packed, 4);
        }
      }
    }
#endif
    for (; j <= m_; ++j) {
      const unsigned char tm = best3(pm[j - 1], px[j - 1], py[j - 1], v);
      cm[j] = v + score[j - 1];
      const bool lastColumn = j == m_;
      const float xOpen = (lastColumn ? xOpenEnd : xOpenInner) * xShape[j];
      const float xExtend = lastColumn ? xExtendEnd : xExtendInner;
      tx = best3(pm[j] - xOpen, px[j], py[j] - xOpen, v);
      cx[j] = v - xExtend;
      if constexpr (kTrace) trace[j] = static_cast<unsigned char>(tm | (tx << 2));
    }
    float leftY = cy[0];
    for (j = 1; j <= m_; ++j) {
      const float o = yOpen[j - 1] * yShape;
      const unsigned char ty = best3(cm[j - 1] - o, cx[j - 1] - o, leftY, v);
      cy[j] = leftY = v - yExtend[j - 1];
      if constexpr (kTrace) trace[j] = static_cast<unsigned char>(trace[j] | (ty << 4));
    }
  }

  const Profile& a_;
  const Profile& b_;
  const GapCosts& g_;
  int n_, m_;
  float startXOpen_, startXExtend_, startYOpen_, startYExtend_, endOpen_, endExtend_;
  std::vector<float> yFactor_;
  std::vector<float> xOpenShape_;  // openShape of b's boundaries 0..m
  std::vector<float> yOpenInner_, yExtendInner_, yOpenEnd_, yExtendEnd_;  // Y's costs by column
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
    const unsigned char t = trace[static_cast<std::size_t>(i - r0 - 1) * (columns + 1) + j];
    if (state == kM) {
      reversed.push_back(Step::kBoth);
      state = t & 3;
      --i;
      --j;
    } else if (state == kX) {
      reversed.push_back(Step::kAOnly);
      state = (t >> 2) & 3;
      --i;
    } else {
      reversed.push_back(Step::kBOnly);
      state = (t >> 4) & 3;
      --j;
    }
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
  unsigned char state = best3(prev.m[m], prev.x[m], prev.y[m], result.score);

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

}  // namespace zorvi::profile
