// The recurrences and their order of operations are those of profile_dp.cpp, cell for cell; only
// the layout differs: every table holds the lanes of one column next to each other
// (index j * kBatchLanes + lane), and each step of a row runs over the lanes. A lane past the end
// of its own sequence computes values nobody reads.

#include "align/profile/sequence_batch_dp.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "align/profile/profile.h"

#if ZORVI_SIMD && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace zorvi::profile {

namespace {

constexpr int L = kBatchLanes;
constexpr float kNone = -1e30f;

enum State : unsigned char { kM = 0, kX = 1, kY = 2 };

// Arg-max of three values with ties to the earlier one, as in the single alignment.
inline unsigned char best3(float m, float x, float y, float& out) {
  const bool takeX = x > m;
  const float v = takeX ? x : m;
  const bool takeY = y > v;
  out = takeY ? y : v;
  return static_cast<unsigned char>(takeY ? kY : (takeX ? kX : kM));
}

// Four lanes of one step, in the compilers' generic vectors (SSE2 or NEON registers, or scalars).
typedef float F4 __attribute__((vector_size(16)));
typedef int I4 __attribute__((vector_size(16)));
constexpr int W = 4;
static_assert(L % W == 0);

inline F4 load(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline I4 loadMask(const int* p) {
  I4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }
inline F4 select(I4 mask, F4 yes, F4 no) {
  return reinterpret_cast<F4>((reinterpret_cast<I4>(yes) & mask) | (reinterpret_cast<I4>(no) & ~mask));
}
// best3 on four lanes: the lanes' states 0, 1, 2 (M, X, Y) and their maxima in `out`.
inline I4 best3(F4 m, F4 x, F4 y, F4& out) {
  const I4 takeX = x > m;
  const F4 v = select(takeX, x, m);
  const I4 takeY = y > v;
  out = select(takeY, y, v);
  return (takeY & 2) | (~takeY & takeX & 1);
}
static_assert(L == 2 * W);
// The trace bytes of the eight lanes, from their states as ints (each below 64).
inline void storeTrace(unsigned char* p, I4 low, I4 high) {
#if ZORVI_SIMD && defined(__x86_64__)
  const __m128i words = _mm_packs_epi32(reinterpret_cast<__m128i>(low), reinterpret_cast<__m128i>(high));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
#else
  for (int k = 0; k < W; ++k) {
    p[k] = static_cast<unsigned char>(low[k]);
    p[W + k] = static_cast<unsigned char>(high[k]);
  }
#endif
}

}  // namespace

std::vector<Alignment> alignSequenceBatch(const std::string& a, const std::vector<const std::string*>& bs,
                                          const ScoreModel& model) {
  const int lanes = static_cast<int>(bs.size());
  const GapCosts& g = model.gaps();
  const Profile pa(a, 1.0f, model);
  std::vector<Profile> pb;
  pb.reserve(static_cast<std::size_t>(lanes));
  for (const std::string* b : bs) pb.emplace_back(*b, 1.0f, model);
  const int n = pa.width();
  int widest = 0;
  int width[L] = {};
  for (int l = 0; l < lanes; ++l) {
    width[l] = pb[l].width();
    widest = std::max(widest, width[l]);
  }
  const std::size_t cols = static_cast<std::size_t>(widest) + 1;
  const auto at = [](std::size_t j, int l) { return j * L + static_cast<std::size_t>(l); };

  const auto factor = [&](const Profile& p, int column) {
    return 1.0f - g.residueScaling * (1.0f - p.residueShare(column));
  };
  const auto openShape = [&](const Profile& p, int k) {
    return 1.0f - g.openByRows * (1.0f - p.openShare(k));
  };
  const float endOpen = g.terminalEnd ? g.termOpen : g.open;
  const float endExtend = g.terminalEnd ? g.termExtend : g.extend;
  const bool startYTerminal = g.terminalStart || (n == 0 && g.terminalEnd);
  const float startYOpen = startYTerminal ? g.termOpen : g.open;
  const float startYExtend = startYTerminal ? g.termExtend : g.extend;
  float startXOpen[L];
  float startXExtend[L];
  // Each lane's column costs; a lane's columns past its end keep neutral values.
  std::vector<float> yFactor(cols * L, 1.0f), xShape(cols * L, 1.0f);
  std::vector<float> yOpenInner(cols * L, 0.0f), yExtendInner(cols * L, 0.0f);
  std::vector<float> yOpenEnd(cols * L, 0.0f), yExtendEnd(cols * L, 0.0f);
  std::vector<int> lastColumn(cols * L, 0);  // -1 in each lane's last column
  for (int l = 0; l < L; ++l) {
    const bool startX = g.terminalStart || ((l >= lanes || width[l] == 0) && g.terminalEnd);
    startXOpen[l] = startX ? g.termOpen : g.open;
    startXExtend[l] = startX ? g.termExtend : g.extend;
    if (l >= lanes) continue;
    const Profile& b = pb[l];
    for (int j = 0; j < width[l]; ++j) {
      const float f = factor(b, j);
      yFactor[at(j, l)] = f;
      yOpenInner[at(j, l)] = f * g.open;
      yExtendInner[at(j, l)] = f * g.extend;
      yOpenEnd[at(j, l)] = f * endOpen;
      yExtendEnd[at(j, l)] = f * endExtend;
    }
    for (int j = 0; j <= width[l]; ++j) xShape[at(j, l)] = openShape(b, j);
    lastColumn[at(static_cast<std::size_t>(width[l]), l)] = -1;
  }

  // The column scores of a row depend only on its residue: one table per residue met, made on
  // first use by the profiles' own row scores.
  const int kinds = model.residueCount() + 1;  // and the gap
  std::vector<std::vector<float>> scoreOf(static_cast<std::size_t>(kinds));
  std::vector<float> one(static_cast<std::size_t>(widest), 0.0f);
  const auto scoresOfRow = [&](int i) -> const float* {
    const int key = model.index(a[static_cast<std::size_t>(i)]) + 1;
    std::vector<float>& t = scoreOf[static_cast<std::size_t>(key)];
    if (t.empty()) {
      t.assign(cols * L, 0.0f);
      for (int l = 0; l < lanes; ++l) {
        pa.rowScores(i, pb[l], one.data());
        for (int j = 0; j < width[l]; ++j) t[at(j, l)] = one[j];
      }
    }
    return t.data();
  };

  std::vector<float> pm(cols * L, kNone), px(cols * L, kNone), py(cols * L, kNone);
  std::vector<float> cm(cols * L, kNone), cx(cols * L, kNone), cy(cols * L, kNone);
  std::vector<unsigned char> trace(static_cast<std::size_t>(n) * cols * L, 0);
  float v;
  // Row 0: gaps in a only.
  {
    const float shape = openShape(pa, 0);
    for (int l = 0; l < L; ++l) pm[at(0, l)] = 0;
    for (std::size_t j = 1; j < cols; ++j) {
      for (int l = 0; l < L; ++l) {
        const float fb = yFactor[at(j - 1, l)];
        const float o = fb * startYOpen * shape;
        best3(pm[at(j - 1, l)] - o, px[at(j - 1, l)] - o, py[at(j - 1, l)], v);
        py[at(j, l)] = v - fb * startYExtend;
      }
    }
  }
  for (int i = 1; i <= n; ++i) {
    const bool lastRow = i == n;
    const float* yOpen = lastRow ? yOpenEnd.data() : yOpenInner.data();
    const float* yExtend = lastRow ? yExtendEnd.data() : yExtendInner.data();
    const float fa = factor(pa, i - 1);
    const float yShape = openShape(pa, i);
    const float* score = scoresOfRow(i - 1);
    unsigned char* tr = trace.data() + static_cast<std::size_t>(i - 1) * cols * L;
    const float xOpenInner = fa * g.open;
    const float xExtendInner = fa * g.extend;
    const float xOpenEnd = fa * endOpen;
    const float xExtendEnd = fa * endExtend;
    for (int l = 0; l < L; ++l) {
      cm[at(0, l)] = kNone;
      cy[at(0, l)] = kNone;
      const float startX = fa * startXOpen[l] * xShape[at(0, l)];
      const unsigned char tx = best3(pm[at(0, l)] - startX, px[at(0, l)], py[at(0, l)] - startX, v);
      cx[at(0, l)] = v - fa * startXExtend[l];
      tr[at(0, l)] = static_cast<unsigned char>(tx << 2);
    }
    const F4 xOpenInnerV = {xOpenInner, xOpenInner, xOpenInner, xOpenInner};
    const F4 xOpenEndV = {xOpenEnd, xOpenEnd, xOpenEnd, xOpenEnd};
    const F4 xExtendInnerV = {xExtendInner, xExtendInner, xExtendInner, xExtendInner};
    const F4 xExtendEndV = {xExtendEnd, xExtendEnd, xExtendEnd, xExtendEnd};
    const F4 yShapeV = {yShape, yShape, yShape, yShape};
    // M and X read the row above, Y its left neighbour: all three of every lane in one pass.
    for (std::size_t c = L; c < cols * L; c += L) {
      const std::size_t d = c - L;
      const auto lanes4 = [&](int k) {
        F4 w;
        const I4 tm = best3(load(&pm[d + k]), load(&px[d + k]), load(&py[d + k]), w);
        const F4 m = w + load(&score[d + k]);
        const I4 last = loadMask(&lastColumn[c + k]);
        const F4 xOpen = select(last, xOpenEndV, xOpenInnerV) * load(&xShape[c + k]);
        const F4 xExtend = select(last, xExtendEndV, xExtendInnerV);
        const I4 tx = best3(load(&pm[c + k]) - xOpen, load(&px[c + k]), load(&py[c + k]) - xOpen, w);
        const F4 x = w - xExtend;
        const F4 o = load(&yOpen[d + k]) * yShapeV;
        const I4 ty = best3(load(&cm[d + k]) - o, load(&cx[d + k]) - o, load(&cy[d + k]), w);
        store(&cy[c + k], w - load(&yExtend[d + k]));
        store(&cm[c + k], m);
        store(&cx[c + k], x);
        return tm | (tx << 2) | (ty << 4);
      };
      const I4 low = lanes4(0);
      const I4 high = lanes4(W);
      storeTrace(&tr[c], low, high);
    }
    std::swap(pm, cm);
    std::swap(px, cx);
    std::swap(py, cy);
  }

  std::vector<Alignment> out(static_cast<std::size_t>(lanes));
  std::vector<Step> reversed;
  for (int l = 0; l < lanes; ++l) {
    const std::size_t m = static_cast<std::size_t>(width[l]);
    Alignment& result = out[static_cast<std::size_t>(l)];
    unsigned char state = best3(pm[at(m, l)], px[at(m, l)], py[at(m, l)], result.score);
    reversed.clear();
    int i = n;
    int j = width[l];
    while (i > 0) {
      if (j == 0) {
        reversed.push_back(Step::kAOnly);
        --i;
        state = kX;
        continue;
      }
      const unsigned char t = trace[(static_cast<std::size_t>(i - 1) * cols + static_cast<std::size_t>(j)) * L + l];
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
    for (; j > 0; --j) reversed.push_back(Step::kBOnly);
    result.path.assign(reversed.rbegin(), reversed.rend());
  }
  return out;
}

}  // namespace zorvi::profile
