#include "align/profile/pair_hmm.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "align/profile/pair_hmm_rows.h"

namespace zorvi::profile {

std::vector<float> emissionOdds(const ScoreModel& model, const std::vector<std::string>& sequences,
                                float offset, float scale) {
  const int k = model.residueCount();
  const std::size_t k1 = static_cast<std::size_t>(k) + 1;
  std::vector<double> freq(static_cast<std::size_t>(k), 0.0);
  double total = 0;
  for (const std::string& q : sequences) {
    for (const char c : q) {
      const int i = model.index(c);
      if (i < 0) continue;
      freq[static_cast<std::size_t>(i)] += 1;
      total += 1;
    }
  }
  if (total == 0) {
    freq.assign(freq.size(), 1.0 / static_cast<double>(k));
  } else {
    for (double& f : freq) f /= total;
  }
  const auto s = [&](int a, int b) { return static_cast<double>(model.score(a, b)) - offset; };
  // g(lambda) = sum f_a f_b exp(lambda s) - 1 is 0 at 0, falls first where the expected score
  // is negative, and grows without bound where some pair scores above 0: one root above 0.
  double expected = 0;
  double top = 0;
  for (int a = 0; a < k; ++a) {
    for (int b = 0; b < k; ++b) {
      expected += freq[a] * freq[b] * s(a, b);
      top = std::max(top, s(a, b));
    }
  }
  const auto g = [&](double lambda) {
    double sum = 0;
    for (int a = 0; a < k; ++a) {
      for (int b = 0; b < k; ++b) sum += freq[a] * freq[b] * std::exp(lambda * s(a, b));
    }
    return sum - 1.0;
  };
  // Scores with no negative expectation (a family of one letter, say) are not log-odds at any
  // scale: the best pair is then taken as worth a factor of 2.
  double lambda = top > 0 ? std::log(2.0) / top : 1.0;
  if (expected < 0 && top > 0) {
    double lo = 0;
    double hi = 0.5;
    while (g(hi) <= 0 && hi < 1e3) {
      lo = hi;
      hi *= 2;
    }
    for (int it = 0; it < 100; ++it) {
      const double mid = (lo + hi) / 2;
      (g(mid) > 0 ? hi : lo) = mid;
    }
    lambda = (lo + hi) / 2;
  }
  std::vector<float> odds(k1 * k1, 1.0f);
  for (int a = 0; a < k; ++a) {
    for (int b = 0; b < k; ++b)
      odds[static_cast<std::size_t>(a) * k1 + static_cast<std::size_t>(b)] =
          static_cast<float>(std::exp(scale * lambda * s(a, b)));
  }
  return odds;
}

namespace {

// The row loops on pointers that do not alias, so that the compiler can keep them in vectors.
// Forward match and gap-in-b states of cells from .. to of a row from the row before.
// o: the odds of the row's residue against each type, tb[j]: the type of b's residue j - 1.
void forwardRow(float* __restrict fc, float* __restrict xc, const float* __restrict fp,
                const float* __restrict xp, const float* __restrict yp,
                const float* __restrict o, const int* __restrict tb, std::size_t from,
                std::size_t to, float stay, float back, float d, float e) {
  for (std::size_t j = from; j <= to; ++j) {
    fc[j] = o[tb[j]] * (stay * fp[j - 1] + back * (xp[j - 1] + yp[j - 1]));
    xc[j] = d * fp[j] + e * xp[j];
  }
}

// Backward: the next row's match with its emission, and the gap-in-b state.
void backwardRow(float* __restrict dr, float* __restrict xr, const float* __restrict mn,
                 const float* __restrict xn, const float* __restrict o,
                 const int* __restrict tb, std::size_t from, std::size_t top, std::size_t to,
                 float back, float e) {
  for (std::size_t j = from; j <= top; ++j) dr[j] = o[tb[j + 1]] * mn[j + 1];
  for (std::size_t j = from; j <= to; ++j) xr[j] = back * dr[j] + e * xn[j];
}

// y[j] = u[j] + e y[j - 1] for j = from .. to (y[from - 1] given), u[j] = k v[j] (the terms
// made as they are read rather than in a pass of their own). The chain of one multiply
// and add a cell would bound the loop by their latency; taken four cells at a time, each block's
// own sums do not wait on the block before, and only its carry does.
void scanUp(float* __restrict y, const float* __restrict v, float k, std::size_t from,
            std::size_t to, float e) {
  const auto u = [&](std::size_t c) { return k * v[c]; };
  const float e2 = e * e;
  const float e3 = e2 * e;
  const float e4 = e2 * e2;
  std::size_t j = from;
  float carry = y[from - 1];
  for (; j + 3 <= to; j += 4) {
    const float t0 = u(j);
    const float t1 = u(j + 1) + e * t0;
    const float t2 = u(j + 2) + e * t1;
    const float t3 = u(j + 3) + e * t2;
    y[j] = t0 + e * carry;
    y[j + 1] = t1 + e2 * carry;
    y[j + 2] = t2 + e3 * carry;
    y[j + 3] = t3 + e4 * carry;
    carry = y[j + 3];
  }
  for (; j <= to; ++j) {
    y[j] = u(j) + e * carry;
    carry = y[j];
  }
}

// y[j] = u[j] + e y[j + 1] for j = to down to from (y[to + 1] given), u[j] = k v[j], the same
// way.
void scanDown(float* __restrict y, const float* __restrict v, float k, std::size_t from,
              std::size_t to, float e) {
  const auto u = [&](std::size_t c) { return k * v[c]; };
  const float e2 = e * e;
  const float e3 = e2 * e;
  const float e4 = e2 * e2;
  std::size_t j = to + 1;  // one past the next cell to fill, going down
  float carry = y[to + 1];
  for (; j >= from + 4; j -= 4) {
    const float t0 = u(j - 1);
    const float t1 = u(j - 2) + e * t0;
    const float t2 = u(j - 3) + e * t1;
    const float t3 = u(j - 4) + e * t2;
    y[j - 1] = t0 + e * carry;
    y[j - 2] = t1 + e2 * carry;
    y[j - 3] = t2 + e3 * carry;
    y[j - 4] = t3 + e4 * carry;
    carry = y[j - 4];
  }
  for (; j > from; --j) {
    y[j - 1] = u(j - 1) + e * carry;
    carry = y[j - 1];
  }
}

// Scales cells from .. to of three rows by a power of two (exactly) that brings the largest
// into [0.5, 1), unless it lies within 2^-40 .. 2^40 already (a row grows by at most the
// largest odds from the one before, so the next rows stay far from the ends of the float
// range); returns the power taken out.
int rescaleRows(float* __restrict r0, float* __restrict r1, float* __restrict r2,
                std::size_t from, std::size_t to) {
  const float top = largestCell(r0, r1, r2, from, to);
  if (!(top > 0)) return 0;
  int power = 0;
  std::frexp(top, &power);
  if (power >= -40 && power <= 40) return 0;
  // (A row this small has lost its precision already; a smaller step keeps 2^-power finite.)
  power = std::max(power, -120);
  const float inv = std::ldexp(1.0f, -power);
  for (std::size_t j = from; j <= to; ++j) {
    r0[j] *= inv;
    r1[j] *= inv;
    r2[j] *= inv;
  }
  return power;
}

}  // namespace

std::vector<MatchPosterior> matchPosteriors(const std::string& a, const std::string& b,
                                            const ScoreModel& model,
                                            const std::vector<float>& odds, const PairHmm& hmm,
                                            PairHmmWorkspace* workspace,
                                            const std::vector<int>* aligned) {
  std::vector<MatchPosterior> out;
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  if (n == 0 || m == 0) return out;
  PairHmmWorkspace local;
  PairHmmWorkspace& ws = workspace ? *workspace : local;
  const int k = model.residueCount();
  const std::size_t k1 = static_cast<std::size_t>(k) + 1;
  const auto type = [&](char c) {
    const int i = model.index(c);
    return i < 0 ? static_cast<std::size_t>(k) : static_cast<std::size_t>(i);
  };
  const std::size_t w = m + 1;
  // Row i's cells lo[i] .. hi[i]: all, or those within the band of the path's columns in that
  // row (from the column of residue i's pair, or of the last pair before it, to the column of
  // the next pair). Both bounds never fall from one row to the next.
  ws.bounds.assign(2 * (n + 1), 0);
  std::size_t* const lo = ws.bounds.data();
  std::size_t* const hi = lo + (n + 1);
  const bool pathOnly = hmm.pathOnly && aligned && aligned->size() == n;
  if (aligned && hmm.band > 0 && aligned->size() == n) {
    const std::size_t band = static_cast<std::size_t>(hmm.band);
    std::size_t next = m;  // the column of the next pair after row i
    for (std::size_t i = n + 1; i-- > 0;) {
      hi[i] = std::min(m, next + band);
      if (i >= 1 && (*aligned)[i - 1] >= 0) next = static_cast<std::size_t>((*aligned)[i - 1]);
    }
    std::size_t last = 0;  // the column of the last pair up to row i
    for (std::size_t i = 0; i <= n; ++i) {
      if (i >= 1 && (*aligned)[i - 1] >= 0) last = static_cast<std::size_t>((*aligned)[i - 1]) + 1;
      lo[i] = last > band ? last - band : 0;
    }
  } else {
    for (std::size_t i = 0; i <= n; ++i) hi[i] = m;
  }
  // tb[j]: the type of b's residue j - 1 (j >= 1).
  ws.hits.resize(w);
  ws.types.resize(w);
  int* const tb = ws.types.data();
  tb[0] = 0;
  for (std::size_t j = 1; j <= m; ++j) tb[j] = static_cast<int>(type(b[j - 1]));
  ws.rows.assign(6 * w, 0.0f);
  float* const rows = ws.rows.data();
  float* xPrev = rows;
  float* yPrev = xPrev + w;
  float* xCur = yPrev + w;
  float* yCur = xCur + w;
  // Not cleared: each row writes its band, and zeros where the next row reads beyond it.
  ws.forward.resize((n + 1) * w);
  float* const f = ws.forward.data();
  // The powers of two taken out of the rows: the true forward value of row i is its cell times
  // 2^powF[i], the backward's 2^powB[i].
  ws.powers.assign(2 * (n + 1), 0);
  long* const powF = ws.powers.data();
  long* const powB = powF + (n + 1);
  const float d = hmm.open;
  const float e = hmm.extend;
  const float stay = 1.0f - 2.0f * d;  // match -> match
  const float back = 1.0f - e;         // gap -> match
  const auto rescale = rescaleRows;
  // Every row buffer is zero outside the band it holds: before it takes another row, the band
  // of the row it held is cleared.
  const auto clear = [&](float* row, std::size_t band) {
    std::fill(row + lo[band], row + hi[band] + 1, 0.0f);
  };
  // The cells of forward row i that row i + 1 reads and row i does not write.
  const auto margins = [&](float* fc, std::size_t i) {
    if (lo[i] >= 1) fc[lo[i] - 1] = 0.0f;
    if (i < n) std::fill(fc + hi[i] + 1, fc + std::max(hi[i], hi[i + 1]) + 1, 0.0f);
  };

  // Forward. The path starts as if out of a match state before both sequences.
  f[0] = 1.0f;
  std::fill(f + 1, f + hi[0] + 1, 0.0f);
  margins(f, 0);
  for (std::size_t j = 1; j <= hi[0]; ++j) yPrev[j] = d * f[j - 1] + e * yPrev[j - 1];
  powF[0] = rescale(f, xPrev, yPrev, 0, hi[0]);
  for (std::size_t i = 1; i <= n; ++i) {
    const float* o = odds.data() + type(a[i - 1]) * k1;
    const float* fp = f + (i - 1) * w;
    float* fc = f + i * w;
    if (i >= 2) {
      clear(xCur, i - 2);
      clear(yCur, i - 2);
    }
    margins(fc, i);
    if (lo[i] == 0) {
      fc[0] = 0.0f;
      xCur[0] = d * fp[0] + e * xPrev[0];
    }
    const std::size_t from = std::max<std::size_t>(lo[i], 1);
    forwardRow(fc, xCur, fp, xPrev, yPrev, o, tb, from, hi[i], stay, back, d, e);
    if (from <= hi[i]) scanUp(yCur, fc - 1, d, from, hi[i], e);  // the terms d fc[j - 1]
    powF[i] = powF[i - 1] + rescale(fc, xCur, yCur, lo[i], hi[i]);
    std::swap(xPrev, xCur);
    std::swap(yPrev, yCur);
  }
  const double end = static_cast<double>(f[n * w + m]) + xPrev[m] + yPrev[m];
  if (!(end > 0)) return out;
  // P(a, b) = end x 2^powF[n].

  // Backward, row by row from the last; each row's posteriors as soon as its match row is done.
  float* mNext = xPrev;  // reuse the forward rows
  float* xNext = yPrev;
  float* mCur = xCur;
  float* xRow = yCur;
  float* yRow = rows + 4 * w;
  float* dRow = yRow + w;
  const auto collect = [&](std::size_t i, const float* bm) {
    const std::size_t before = out.size();
    if (a[i - 1] != '-') {
      const double factor = std::ldexp(1.0 / end, static_cast<int>(powF[i] + powB[i] - powF[n]));
      const float* fc = f + i * w;
      // Half the threshold on the scaled product: far below it, no cell is looked at twice.
      const double cut = 0.5 * hmm.threshold / factor;
      const float cutF = static_cast<float>(cut);
      // The cells past the cut, gathered without a branch on each (which cells pass is a
      // coin toss to the branch predictor), then the few of them tested exactly.
      std::size_t* const hits = ws.hits.data();
      std::size_t count = 0;
      if (pathOnly) {
        const int q = (*aligned)[i - 1];
        const std::size_t j = static_cast<std::size_t>(q) + 1;
        if (q >= 0 && j >= lo[i] && j <= hi[i] && fc[j] * bm[j] > cutF) hits[count++] = j;
      } else {
        for (std::size_t j = std::max<std::size_t>(lo[i], 1); j <= hi[i]; ++j) {
          hits[count] = j;
          count += fc[j] * bm[j] > cutF ? 1 : 0;
        }
      }
      for (std::size_t h = 0; h < count; ++h) {
        const std::size_t j = hits[h];
        const double prob = static_cast<double>(fc[j]) * bm[j] * factor;
        if (prob >= hmm.threshold && b[j - 1] != '-')
          out.push_back({static_cast<int>(i - 1), static_cast<int>(j - 1),
                         static_cast<float>(std::min(prob, 1.0))});
      }
    }
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
  };
  // mCur and xRow hold the forward's row n - 1, mNext and xNext its row n, yRow and dRow nothing.
  clear(mCur, n - 1);
  clear(xRow, n - 1);
  mCur[m] = 1.0f;
  xRow[m] = 1.0f;
  yRow[m] = 1.0f;
  for (std::size_t j = m; j-- > lo[n];) {
    yRow[j] = e * yRow[j + 1];
    mCur[j] = d * yRow[j + 1];
  }
  powB[n] = rescale(mCur, xRow, yRow, lo[n], m);
  collect(n, mCur);
  std::swap(mNext, mCur);
  std::swap(xNext, xRow);
  for (std::size_t i = n; i-- > 0;) {
    clear(mCur, std::min(i + 2, n));
    clear(xRow, std::min(i + 2, n));
    clear(yRow, i + 1);
    clear(dRow, i + 1);
    // dRow[j]: the next row's match at (i + 1, j + 1) with its emission.
    const float* o = odds.data() + type(a[i]) * k1;
    const std::size_t top = std::min(hi[i], m - 1);
    backwardRow(dRow, xRow, mNext, xNext, o, tb, lo[i], top, hi[i], back, e);
    std::size_t j = hi[i] + 1;
    if (hi[i] == m) {
      mCur[m] = d * xNext[m];
      j = m;
    }
    if (j > lo[i]) {
      scanDown(yRow, dRow, back, lo[i], j - 1, e);
      for (std::size_t c = lo[i]; c < j; ++c)
        mCur[c] = stay * dRow[c] + d * xNext[c] + d * yRow[c + 1];
    }
    powB[i] = powB[i + 1] + rescale(mCur, xRow, yRow, lo[i], hi[i]);
    if (i >= 1) collect(i, mCur);
    std::swap(mNext, mCur);
    std::swap(xNext, xRow);
  }
  // The rows came last first, each reversed: reversing the whole puts them in (p, q) order.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace zorvi::profile
