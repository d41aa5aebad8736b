// The recurrences and their order of operations are those of profile_dp.cpp, cell for cell; only
// the layout differs: every table holds the lanes of one column next to each other
// (index j * L + lane, L the lanes of the layout), and each step of a row runs over the lanes. A
// lane past the end of its own sequence computes values nobody reads.

#include "align/profile/sequence_batch_dp.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "align/profile/profile.h"

#if ZORVI_SIMD && defined(__x86_64__)
#include <immintrin.h>

#include "run/cpu_features.h"
#endif

namespace zorvi::profile {

namespace {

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
  return reinterpret_cast<F4>((reinterpret_cast<I4>(yes) & mask) |
                              (reinterpret_cast<I4>(no) & ~mask));
}
// best3 on four lanes: the lanes' states 0, 1, 2 (M, X, Y) and their maxima in `out`.
inline I4 best3(F4 m, F4 x, F4 y, F4& out) {
  const I4 takeX = x > m;
  const F4 v = select(takeX, x, m);
  const I4 takeY = y > v;
  out = select(takeY, y, v);
  return (takeY & 2) | (~takeY & takeX & 1);
}
// The trace bytes of eight lanes, from their states as ints (each below 64).
inline void storeTrace(unsigned char* p, I4 low, I4 high) {
#if ZORVI_SIMD && defined(__x86_64__)
  const __m128i words =
      _mm_packs_epi32(reinterpret_cast<__m128i>(low), reinterpret_cast<__m128i>(high));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
#else
  for (int k = 0; k < W; ++k) {
    p[k] = static_cast<unsigned char>(low[k]);
    p[W + k] = static_cast<unsigned char>(high[k]);
  }
#endif
}

// The arguments of one row's columns 1 and on: the row above (p*), the row being filled (c*,
// column 0 already done), its column scores and cost tables (lane-interleaved) and its trace.
// The kernels take it by value: a copy of their own, which their stores can not reach, so that
// its fields stay in registers rather than being read again for every column.
struct RowArgs {
  const float* pm;
  const float* px;
  const float* py;
  float* cm;
  float* cx;
  float* cy;
  const float* score;
  const int* lastColumn;
  const float* xShape;
  const float* yOpen;
  const float* yExtend;
  unsigned char* trace;
  std::size_t cols;
  float xOpenInner, xOpenEnd, xExtendInner, xExtendEnd, yShape;
};

// M and X read the row above, Y its left neighbour: all three of every lane in one pass, the left
// neighbours kept in registers.
// The lanes run in groups of four; more lanes give each row's chain of gaps more independent
// work between its steps.
template <int L>
void fillRow(const RowArgs r) {
  static_assert(L % (2 * W) == 0);
  constexpr int H = L / W;
  const F4 xOpenInner = {r.xOpenInner, r.xOpenInner, r.xOpenInner, r.xOpenInner};
  const F4 xOpenEnd = {r.xOpenEnd, r.xOpenEnd, r.xOpenEnd, r.xOpenEnd};
  const F4 xExtendInner = {r.xExtendInner, r.xExtendInner, r.xExtendInner, r.xExtendInner};
  const F4 xExtendEnd = {r.xExtendEnd, r.xExtendEnd, r.xExtendEnd, r.xExtendEnd};
  const F4 yShape = {r.yShape, r.yShape, r.yShape, r.yShape};
  F4 leftM[H];
  F4 leftX[H];
  F4 leftY[H];
  for (int h = 0; h < H; ++h) {
    leftM[h] = load(r.cm + h * W);
    leftX[h] = load(r.cx + h * W);
    leftY[h] = load(r.cy + h * W);
  }
  for (std::size_t c = L; c < r.cols * L; c += L) {
    const std::size_t d = c - L;
    I4 t[H];
    for (int h = 0; h < H; ++h) {
      const std::size_t k = static_cast<std::size_t>(h * W);
      F4 w;
      const I4 tm = best3(load(r.pm + d + k), load(r.px + d + k), load(r.py + d + k), w);
      const F4 m = w + load(r.score + d + k);
      const I4 last = loadMask(r.lastColumn + c + k);
      const F4 xOpen = select(last, xOpenEnd, xOpenInner) * load(r.xShape + c + k);
      const F4 xExtend = select(last, xExtendEnd, xExtendInner);
      const I4 tx =
          best3(load(r.pm + c + k) - xOpen, load(r.px + c + k), load(r.py + c + k) - xOpen, w);
      const F4 x = w - xExtend;
      const F4 o = load(r.yOpen + d + k) * yShape;
      const I4 ty = best3(leftM[h] - o, leftX[h] - o, leftY[h], w);
      leftY[h] = w - load(r.yExtend + d + k);
      leftM[h] = m;
      leftX[h] = x;
      store(r.cm + c + k, m);
      store(r.cx + c + k, x);
      store(r.cy + c + k, leftY[h]);
      t[h] = tm | (tx << 2) | (ty << 4);
    }
    for (int h = 0; h < H; h += 2) storeTrace(r.trace + c + h * W, t[h], t[h + 1]);
  }
}

#if ZORVI_SIMD && defined(__x86_64__)
// best3 on eight lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i best8(__m256 m, __m256 x, __m256 y,
                                                                    __m256& out) {
  const __m256 takeX = _mm256_cmp_ps(x, m, _CMP_GT_OQ);
  const __m256 v = _mm256_blendv_ps(m, x, takeX);
  const __m256 takeY = _mm256_cmp_ps(y, v, _CMP_GT_OQ);
  out = _mm256_blendv_ps(v, y, takeY);
  const __m256i ix = _mm256_and_si256(_mm256_castps_si256(takeX), _mm256_set1_epi32(1));
  return _mm256_blendv_epi8(ix, _mm256_set1_epi32(2), _mm256_castps_si256(takeY));
}

// fillRow with eight lanes to a 256-bit register (no fused multiply-add: every sum and product
// is rounded on its own, as in fillRow).
template <int L>
__attribute__((target("avx2"))) void fillRowAvx2(const RowArgs r) {
  static_assert(L % 8 == 0);
  constexpr int H = L / 8;
  const __m256 xOpenInner = _mm256_set1_ps(r.xOpenInner);
  const __m256 xOpenEnd = _mm256_set1_ps(r.xOpenEnd);
  const __m256 xExtendInner = _mm256_set1_ps(r.xExtendInner);
  const __m256 xExtendEnd = _mm256_set1_ps(r.xExtendEnd);
  const __m256 yShape = _mm256_set1_ps(r.yShape);
  __m256 leftMs[H];
  __m256 leftXs[H];
  __m256 leftYs[H];
  for (int h = 0; h < H; ++h) {
    leftMs[h] = _mm256_loadu_ps(r.cm + h * 8);
    leftXs[h] = _mm256_loadu_ps(r.cx + h * 8);
    leftYs[h] = _mm256_loadu_ps(r.cy + h * 8);
  }
  for (std::size_t cc = L; cc < r.cols * L; cc += L) {
    for (int h = 0; h < H; ++h) {
      const std::size_t c = cc + static_cast<std::size_t>(h * 8);
      const std::size_t d = c - L;
      __m256& leftM = leftMs[h];
      __m256& leftX = leftXs[h];
      __m256& leftY = leftYs[h];
      __m256 w;
      const __m256i tm =
          best8(_mm256_loadu_ps(r.pm + d), _mm256_loadu_ps(r.px + d), _mm256_loadu_ps(r.py + d), w);
      const __m256 m = _mm256_add_ps(w, _mm256_loadu_ps(r.score + d));
      const __m256 last = _mm256_castsi256_ps(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.lastColumn + c)));
      const __m256 xOpen = _mm256_mul_ps(_mm256_blendv_ps(xOpenInner, xOpenEnd, last),
                                         _mm256_loadu_ps(r.xShape + c));
      const __m256 xExtend = _mm256_blendv_ps(xExtendInner, xExtendEnd, last);
      const __m256i tx =
          best8(_mm256_sub_ps(_mm256_loadu_ps(r.pm + c), xOpen), _mm256_loadu_ps(r.px + c),
                _mm256_sub_ps(_mm256_loadu_ps(r.py + c), xOpen), w);
      const __m256 x = _mm256_sub_ps(w, xExtend);
      const __m256 o = _mm256_mul_ps(_mm256_loadu_ps(r.yOpen + d), yShape);
      const __m256i ty = best8(_mm256_sub_ps(leftM, o), _mm256_sub_ps(leftX, o), leftY, w);
      leftY = _mm256_sub_ps(w, _mm256_loadu_ps(r.yExtend + d));
      leftM = m;
      leftX = x;
      _mm256_storeu_ps(r.cm + c, m);
      _mm256_storeu_ps(r.cx + c, x);
      _mm256_storeu_ps(r.cy + c, leftY);
      const __m256i t =
          _mm256_or_si256(_mm256_or_si256(tm, _mm256_slli_epi32(tx, 2)), _mm256_slli_epi32(ty, 4));
      const __m128i words =
          _mm_packs_epi32(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(r.trace + c), _mm_packus_epi16(words, words));
    }
  }
}

// fillRow with sixteen lanes in one 512-bit register, the choices in mask registers.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline __mmask16 best16(
    __m512 m, __m512 x, __m512 y, __m512& out, __mmask16& takeY) {
  const __mmask16 takeX = _mm512_cmp_ps_mask(x, m, _CMP_GT_OQ);
  const __m512 v = _mm512_mask_blend_ps(takeX, m, x);
  takeY = _mm512_cmp_ps_mask(y, v, _CMP_GT_OQ);
  out = _mm512_mask_blend_ps(takeY, v, y);
  return static_cast<__mmask16>(takeX & ~takeY);
}

// The trace bytes of sixteen lanes from each state's choices: 1 (or 2) times `unit` where the
// state came from X (or Y), added to `t` (the fields do not overlap).
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline __m128i addChoice(
    __m128i t, __mmask16 fromX, __mmask16 fromY, char unit) {
  t = _mm_mask_add_epi8(t, fromX, t, _mm_set1_epi8(unit));
  return _mm_mask_add_epi8(t, fromY, t, _mm_set1_epi8(static_cast<char>(2 * unit)));
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) void fillRowAvx512(const RowArgs r) {
  constexpr std::size_t L = 16;
  const std::size_t end = r.cols * L;
  const __m512 xOpenInner = _mm512_set1_ps(r.xOpenInner);
  const __m512 xOpenEnd = _mm512_set1_ps(r.xOpenEnd);
  const __m512 xExtendInner = _mm512_set1_ps(r.xExtendInner);
  const __m512 xExtendEnd = _mm512_set1_ps(r.xExtendEnd);
  const __m512 yShape = _mm512_set1_ps(r.yShape);
  const __m512i zero = _mm512_setzero_si512();
  __m512 leftM = _mm512_loadu_ps(r.cm);
  __m512 leftX = _mm512_loadu_ps(r.cx);
  __m512 leftY = _mm512_loadu_ps(r.cy);
  for (std::size_t c = L; c < end; c += L) {
    const std::size_t d = c - L;
    __m512 w;
    __mmask16 yM, yX, yY;
    const __mmask16 xM = best16(_mm512_loadu_ps(r.pm + d), _mm512_loadu_ps(r.px + d),
                                _mm512_loadu_ps(r.py + d), w, yM);
    const __m512 m = _mm512_add_ps(w, _mm512_loadu_ps(r.score + d));
    const __mmask16 last = _mm512_cmplt_epi32_mask(_mm512_loadu_si512(r.lastColumn + c), zero);
    const __m512 xOpen = _mm512_mul_ps(_mm512_mask_blend_ps(last, xOpenInner, xOpenEnd),
                                       _mm512_loadu_ps(r.xShape + c));
    const __m512 xExtend = _mm512_mask_blend_ps(last, xExtendInner, xExtendEnd);
    const __mmask16 xX =
        best16(_mm512_sub_ps(_mm512_loadu_ps(r.pm + c), xOpen), _mm512_loadu_ps(r.px + c),
               _mm512_sub_ps(_mm512_loadu_ps(r.py + c), xOpen), w, yX);
    const __m512 x = _mm512_sub_ps(w, xExtend);
    const __m512 o = _mm512_mul_ps(_mm512_loadu_ps(r.yOpen + d), yShape);
    const __mmask16 xY = best16(_mm512_sub_ps(leftM, o), _mm512_sub_ps(leftX, o), leftY, w, yY);
    leftY = _mm512_sub_ps(w, _mm512_loadu_ps(r.yExtend + d));
    leftM = m;
    leftX = x;
    _mm512_storeu_ps(r.cm + c, m);
    _mm512_storeu_ps(r.cx + c, x);
    _mm512_storeu_ps(r.cy + c, leftY);
    __m128i t = addChoice(_mm_setzero_si128(), xM, yM, 1);
    t = addChoice(t, xX, yX, 4);
    t = addChoice(t, xY, yY, 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.trace + c), t);
  }
}
#endif

template <int L>
std::vector<Alignment> batchOf(const std::string& a, const Profile& pa,
                               const std::vector<const Profile*>& pbs, const ScoreModel& model,
                               BatchKernel kernel, BatchWorkspace& ws);

}  // namespace

std::vector<Alignment> alignSequenceBatch(const std::string& a,
                                          const std::vector<const std::string*>& bs,
                                          const ScoreModel& model, BatchKernel kernel) {
  const Profile pa(a, 1.0f, model);
  std::vector<Profile> profiles;
  profiles.reserve(bs.size());
  for (const std::string* b : bs) profiles.emplace_back(*b, 1.0f, model);
  std::vector<const Profile*> pbs;
  for (const Profile& p : profiles) pbs.push_back(&p);
  return alignSequenceBatch(a, pa, pbs, model, kernel);
}

std::vector<Alignment> alignSequenceBatch(const std::string& a, const Profile& pa,
                                          const std::vector<const Profile*>& pbs,
                                          const ScoreModel& model, BatchKernel kernel,
                                          BatchWorkspace* work) {
  BatchWorkspace own;
  BatchWorkspace& ws = work != nullptr ? *work : own;
  // A batch of a few pairs runs in the narrower layout: every lane costs as much as a full one.
  if (pbs.size() > static_cast<std::size_t>(kBatchLanes / 2)) {
    return batchOf<kBatchLanes>(a, pa, pbs, model, kernel, ws);
  }
  return batchOf<kBatchLanes / 2>(a, pa, pbs, model, kernel, ws);
}

namespace {

template <int L>
std::vector<Alignment> batchOf(const std::string& a, const Profile& pa,
                               const std::vector<const Profile*>& pbs, const ScoreModel& model,
                               BatchKernel kernel, BatchWorkspace& ws) {
  const int lanes = static_cast<int>(pbs.size());
  const GapCosts& g = model.gaps();
  const auto pb = [&pbs](int l) -> const Profile& { return *pbs[static_cast<std::size_t>(l)]; };
  const int n = pa.width();
  int widest = 0;
  int width[L] = {};
  for (int l = 0; l < lanes; ++l) {
    width[l] = pb(l).width();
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
    const Profile& b = pb(l);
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
        pa.rowScores(i, pb(l), one.data());
        for (int j = 0; j < width[l]; ++j) t[at(j, l)] = one[j];
      }
    }
    return t.data();
  };

  std::vector<float>& pm = ws.pm;
  std::vector<float>& px = ws.px;
  std::vector<float>& py = ws.py;
  std::vector<float>& cm = ws.cm;
  std::vector<float>& cx = ws.cx;
  std::vector<float>& cy = ws.cy;
  for (std::vector<float>* t : {&pm, &px, &py, &cm, &cx, &cy}) t->assign(cols * L, kNone);
  // Every byte of rows 1 to n is written below (column 0 per lane, the rest by the row kernel),
  // so the traceback is only sized, not cleared.
  std::vector<unsigned char>& trace = ws.trace;
  trace.resize(static_cast<std::size_t>(n) * cols * L);
#if ZORVI_SIMD && defined(__x86_64__)
  const bool sixteen = L == 16 && kernel == BatchKernel::kWidest && cpuFeatures().avx512;
  const bool wide = kernel != BatchKernel::kFourLanes && cpuFeatures().avx2;
#endif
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
    const RowArgs row{
        pm.data(), px.data(),         py.data(),     cm.data(),    cx.data(),  cy.data(),
        score,     lastColumn.data(), xShape.data(), yOpen,        yExtend,    tr,
        cols,      xOpenInner,        xOpenEnd,      xExtendInner, xExtendEnd, yShape};
#if ZORVI_SIMD && defined(__x86_64__)
    if (sixteen) {
      fillRowAvx512(row);
    } else if (wide) {
      fillRowAvx2<L>(row);
    } else {
      fillRow<L>(row);
    }
#else
    (void)kernel;
    fillRow<L>(row);
#endif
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
      traceStep(
          trace[(static_cast<std::size_t>(i - 1) * cols + static_cast<std::size_t>(j)) * L + l],
          state, i, j, reversed);
    }
    for (; j > 0; --j) reversed.push_back(Step::kBOnly);
    result.path.assign(reversed.rbegin(), reversed.rend());
  }
  return out;
}

}  // namespace

}  // namespace zorvi::profile
