#include "align/profile/pair_hmm.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

std::vector<MatchPosterior> matchPosteriors(const std::string& a, const std::string& b,
                                            const ScoreModel& model,
                                            const std::vector<float>& odds, const PairHmm& hmm,
                                            PairHmmWorkspace* workspace) {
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
  // odds row of each residue type against b: oddsRow(t)[j] for b's position j - 1 (j >= 1).
  ws.rows.assign(k1 * w + 7 * w, 0.0f);
  float* const oddsRows = ws.rows.data();
  for (std::size_t t = 0; t < k1; ++t) {
    float* row = oddsRows + t * w;
    for (std::size_t j = 1; j <= m; ++j) row[j] = odds[t * k1 + type(b[j - 1])];
  }
  float* xPrev = oddsRows + k1 * w;
  float* yPrev = xPrev + w;
  float* xCur = yPrev + w;
  float* yCur = xCur + w;
  ws.forward.resize((n + 1) * w);
  float* const f = ws.forward.data();
  ws.logScale.assign(2 * (n + 1), 0.0);
  double* const logF = ws.logScale.data();
  double* const logB = logF + (n + 1);
  const float d = hmm.open;
  const float e = hmm.extend;
  const float stay = 1.0f - 2.0f * d;  // match -> match
  const float back = 1.0f - e;         // gap -> match
  // Scales a row so that its largest value is 1, returning the log of the factor taken out.
  const auto rescale = [w](float* r0, float* r1, float* r2) {
    float top = 0;
    for (std::size_t j = 0; j < w; ++j) top = std::max(top, std::max(r0[j], std::max(r1[j], r2[j])));
    if (!(top > 0)) return 0.0;
    const float inv = 1.0f / top;
    for (std::size_t j = 0; j < w; ++j) {
      r0[j] *= inv;
      r1[j] *= inv;
      r2[j] *= inv;
    }
    return std::log(static_cast<double>(top));
  };

  // Forward. The path starts as if out of a match state before both sequences.
  f[0] = 1.0f;
  xPrev[0] = 0.0f;
  yPrev[0] = 0.0f;
  for (std::size_t j = 1; j <= m; ++j) {
    f[j] = 0.0f;
    xPrev[j] = 0.0f;
    yPrev[j] = d * f[j - 1] + e * yPrev[j - 1];
  }
  logF[0] = rescale(f, xPrev, yPrev);
  for (std::size_t i = 1; i <= n; ++i) {
    const float* o = oddsRows + type(a[i - 1]) * w;
    const float* fp = f + (i - 1) * w;
    float* fc = f + i * w;
    fc[0] = 0.0f;
    xCur[0] = d * fp[0] + e * xPrev[0];
    yCur[0] = 0.0f;
    for (std::size_t j = 1; j <= m; ++j) {
      fc[j] = o[j] * (stay * fp[j - 1] + back * (xPrev[j - 1] + yPrev[j - 1]));
      xCur[j] = d * fp[j] + e * xPrev[j];
    }
    for (std::size_t j = 1; j <= m; ++j) yCur[j] = d * fc[j - 1] + e * yCur[j - 1];
    logF[i] = logF[i - 1] + rescale(fc, xCur, yCur);
    std::swap(xPrev, xCur);
    std::swap(yPrev, yCur);
  }
  const double end = static_cast<double>(f[n * w + m]) + xPrev[m] + yPrev[m];
  if (!(end > 0)) return out;
  const double logP = logF[n] + std::log(end);

  // Backward, row by row from the last; each row's posteriors as soon as its match row is done.
  float* mNext = xPrev;  // reuse the forward rows
  float* xNext = yPrev;
  float* mCur = xCur;
  float* xRow = yCur;
  float* yRow = oddsRows + k1 * w + 4 * w;
  float* dRow = yRow + w;
  const auto collect = [&](std::size_t i, const float* bm) {
    const std::size_t before = out.size();
    if (a[i - 1] != '-') {
      const double factor = std::exp(logF[i] + logB[i] - logP);
      const float* fc = f + i * w;
      for (std::size_t j = 1; j <= m; ++j) {
        if (fc[j] == 0.0f || bm[j] == 0.0f) continue;
        const double prob = static_cast<double>(fc[j]) * bm[j] * factor;
        if (prob >= hmm.threshold && b[j - 1] != '-')
          out.push_back({static_cast<int>(i - 1), static_cast<int>(j - 1),
                         static_cast<float>(std::min(prob, 1.0))});
      }
    }
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
  };
  mCur[m] = 1.0f;
  xRow[m] = 1.0f;
  yRow[m] = 1.0f;
  for (std::size_t j = m; j-- > 0;) {
    yRow[j] = e * yRow[j + 1];
    mCur[j] = d * yRow[j + 1];
    xRow[j] = 0.0f;
  }
  logB[n] = rescale(mCur, xRow, yRow);
  collect(n, mCur);
  std::swap(mNext, mCur);
  std::swap(xNext, xRow);
  for (std::size_t i = n; i-- > 0;) {
    // dRow[j]: the next row's match at (i + 1, j + 1) with its emission.
    const float* o = oddsRows + type(a[i]) * w;
    for (std::size_t j = 0; j < m; ++j) dRow[j] = o[j + 1] * mNext[j + 1];
    dRow[m] = 0.0f;
    for (std::size_t j = 0; j <= m; ++j) xRow[j] = back * dRow[j] + e * xNext[j];
    yRow[m] = 0.0f;
    mCur[m] = d * xNext[m];
    for (std::size_t j = m; j-- > 0;) {
      yRow[j] = back * dRow[j] + e * yRow[j + 1];
      mCur[j] = stay * dRow[j] + d * xNext[j] + d * yRow[j + 1];
    }
    logB[i] = logB[i + 1] + rescale(mCur, xRow, yRow);
    if (i >= 1) collect(i, mCur);
    std::swap(mNext, mCur);
    std::swap(xNext, xRow);
  }
  // The rows came last first, each reversed: reversing the whole puts them in (p, q) order.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace zorvi::profile
