// Profiles and their alignment: the column scores against the plain pair average, and the
// linear-space alignment against a plain full-table Gotoh twin, exactly, on random profiles;
// the row recurrence in vector lanes against the same recurrence one column at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "align/profile/lane_scalar.h"
#include "align/profile/lane_sse2.h"
#include "align/profile/profile.h"
#include "align/profile/profile_dp.h"
#include "align/profile/profile_row.h"
#include "align/profile/score_model.h"

namespace zorvi::profile {
namespace {

// The part of an opening cost that a gap at boundary k of p pays.
float openShape(const Profile& p, int k, const GapCosts& g) {
  return 1.0f - g.openByRows * (1.0f - p.openShare(k));
}

// The full three-table Gotoh recurrences, written out as plainly as they read, with the same
// tie order (M, then X, then Y) and the same terminal costs in the first and last rows and
// columns, where the gap costs call those ends terminal. With `band`, only its cells are filled;
// the rest stay unreachable.
Alignment plainAlign(const Profile& a, const Profile& b, const GapCosts& g,
                     const BandRows* band = nullptr) {
  const int n = a.width();
  const int m = b.width();
  const float none = -1e30f;
  std::vector<std::vector<float>> M(n + 1, std::vector<float>(m + 1, none));
  auto X = M;
  auto Y = M;
  std::vector<std::vector<int>> pm(n + 1, std::vector<int>(m + 1, 0));
  auto px = pm;
  auto py = pm;
  const auto pick = [](float vm, float vx, float vy, float& out) {
    int s = 0;
    out = vm;
    if (vx > out) {
      out = vx;
      s = 1;
    }
    if (vy > out) {
      out = vy;
      s = 2;
    }
    return s;
  };
  M[0][0] = 0;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= m; ++j) {
      if (i == 0 && j == 0) continue;
      if (band && (j < band->lo[i] || j > band->hi[i])) continue;
      float v;
      if (i > 0 && j > 0) {
        pm[i][j] = pick(M[i - 1][j - 1], X[i - 1][j - 1], Y[i - 1][j - 1], v);
        M[i][j] = v + a.columnScore(i - 1, b, j - 1);
      }
      if (i > 0) {
        const float f = 1.0f - g.residueScaling * (1.0f - a.residueShare(i - 1));
        const bool terminal = (j == 0 && g.terminalStart) || (j == m && g.terminalEnd);
        const float open = terminal ? g.termOpen : g.open;
        const float extend = terminal ? g.termExtend : g.extend;
        const float opening = f * open * openShape(b, j, g);
        px[i][j] = pick(M[i - 1][j] - opening, X[i - 1][j], Y[i - 1][j] - opening, v);
        X[i][j] = v - f * extend;
      }
      if (j > 0) {
        const float f = 1.0f - g.residueScaling * (1.0f - b.residueShare(j - 1));
        const bool terminal = (i == 0 && g.terminalStart) || (i == n && g.terminalEnd);
        const float open = terminal ? g.termOpen : g.open;
        const float extend = terminal ? g.termExtend : g.extend;
        const float opening = f * open * openShape(a, i, g);
        py[i][j] = pick(M[i][j - 1] - opening, X[i][j - 1] - opening, Y[i][j - 1], v);
        Y[i][j] = v - f * extend;
      }
    }
  }
  Alignment out;
  int state = pick(M[n][m], X[n][m], Y[n][m], out.score);
  int i = n;
  int j = m;
  std::vector<Step> reversed;
  while (i > 0 || j > 0) {
    if (i == 0) state = 2;
    if (j == 0) state = 1;
    if (state == 0) {
      reversed.push_back(Step::kBoth);
      state = pm[i][j];
      --i;
      --j;
    } else if (state == 1) {
      reversed.push_back(Step::kAOnly);
      state = px[i][j];
      --i;
    } else {
      reversed.push_back(Step::kBOnly);
      state = py[i][j];
      --j;
    }
  }
  out.path.assign(reversed.rbegin(), reversed.rend());
  return out;
}

// The score of a path, summed step by step.
float pathScore(const Profile& a, const Profile& b, const std::vector<Step>& path,
                const GapCosts& g) {
  const int n = a.width();
  const int m = b.width();
  float score = 0;
  int i = 0;
  int j = 0;
  Step last = Step::kBoth;
  for (std::size_t t = 0; t < path.size(); ++t) {
    const Step s = path[t];
    if (s == Step::kBoth) {
      score += a.columnScore(i++, b, j++);
    } else if (s == Step::kAOnly) {
      const bool terminal = (j == 0 && g.terminalStart) || (j == m && g.terminalEnd);
      const float f = 1.0f - g.residueScaling * (1.0f - a.residueShare(i));
      score -=
          f * ((terminal ? g.termExtend : g.extend) +
               (t > 0 && last == s ? 0 : (terminal ? g.termOpen : g.open) * openShape(b, j, g)));
      ++i;
    } else {
      const bool terminal = (i == 0 && g.terminalStart) || (i == n && g.terminalEnd);
      const float f = 1.0f - g.residueScaling * (1.0f - b.residueShare(j));
      score -=
          f * ((terminal ? g.termExtend : g.extend) +
               (t > 0 && last == s ? 0 : (terminal ? g.termOpen : g.open) * openShape(a, i, g)));
      ++j;
    }
    last = s;
  }
  return score;
}

std::string randomRow(std::mt19937& rng, const std::string& letters, int length, int gapPercent) {
  std::string row;
  for (int c = 0; c < length; ++c) {
    row.push_back(static_cast<int>(rng() % 100) < gapPercent ? '-'
                                                             : letters[rng() % letters.size()]);
  }
  return row;
}

// A profile of `rows` random rows of one width joined column by column.
Profile randomProfile(std::mt19937& rng, const ScoreModel& model, const std::string& letters,
                      int rows, int width) {
  Profile p(randomRow(rng, letters, width, 20), 1.0f + static_cast<float>(rng() % 4), model);
  const std::vector<Step> straight(static_cast<std::size_t>(width), Step::kBoth);
  for (int r = 1; r < rows; ++r) {
    const Profile next(randomRow(rng, letters, width, 20), 0.5f + static_cast<float>(rng() % 3),
                       model);
    p = Profile(p, next, straight);
  }
  return p;
}

TEST(ProfileDp, LinearSpaceFormMatchesThePlainTableExactly) {
  const std::string protein = "ACDEFGHIKLMNPQRSTVWY";
  const std::string dna = "ACGT";
  std::mt19937 rng(20261222);
  for (const std::string* letters : {&protein, &dna}) {
    const ScoreModel base(
        {*letters}, letters == &dna ? SubstitutionMatrix::dna() : SubstitutionMatrix::blosum62(),
        GapCosts{});
    for (int trial = 0; trial < 200; ++trial) {
      // Every combination of terminal ends, and costs from cheap to dear.
      const float open = 2.0f + static_cast<float>(rng() % 12);
      const ScoreModel model = base.withGaps(
          GapCosts{open, 0.5f + static_cast<float>(rng() % 3), open / 2, 0.5f, (trial & 1) != 0,
                   (trial & 2) != 0, static_cast<float>(trial % 3) / 2,
                   static_cast<float>((trial / 3) % 3) / 2});
      const Profile a = randomProfile(rng, model, *letters, 1 + rng() % 4, rng() % 25);
      const Profile b = randomProfile(rng, model, *letters, 1 + rng() % 4, rng() % 25);
      const Alignment plain = plainAlign(a, b, model.gaps());
      // Full table, and blocks of 1, 2, 3 and 7 rows recomputed in the traceback.
      for (const std::size_t block :
           {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
        const Alignment fast =
            block == 0 ? alignProfiles(a, b, model) : alignProfiles(a, b, model, 0, block);
        ASSERT_EQ(fast.score, plain.score) << "trial " << trial << " block " << block;
        ASSERT_EQ(fast.path, plain.path) << "trial " << trial << " block " << block;
      }
      EXPECT_NEAR(pathScore(a, b, plain.path, model.gaps()), plain.score,
                  1e-3f * (1.0f + std::abs(plain.score)));
    }
  }
}

// The centre of every row on the straight line from (0, 0) to (n, m).
std::vector<int> diagonal(int n, int m) {
  std::vector<int> center(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) center[i] = n == 0 ? m : (i * m + n / 2) / n;
  return center;
}

// A relative of `a` (substitutions, short insertions and deletions) with `shift` letters of its
// own before its start and as many cut from its end, so that the best path runs off the diagonal
// by about that much over its whole length.
std::string relative(std::mt19937& rng, const std::string& letters, const std::string& a,
                     int shift) {
  const auto letter = [&]() { return letters[rng() % letters.size()]; };
  std::string b;
  for (int k = 0; k < shift; ++k) b.push_back(letter());
  for (const char c : a) {
    const unsigned r = rng() % 100;
    if (r < 3) continue;               // deleted
    if (r < 6) b.push_back(letter());  // a letter inserted before it
    b.push_back(r < 20 ? letter() : c);
  }
  b.resize(b.size() - static_cast<std::size_t>(std::min<int>(shift, static_cast<int>(b.size()))));
  return b;
}

// A random sequence of `length` letters and a relative of it.
std::pair<std::string, std::string> relatedPair(std::mt19937& rng, const std::string& letters,
                                                int length, int shift) {
  std::string a;
  for (int k = 0; k < length; ++k) a.push_back(letters[rng() % letters.size()]);
  std::string b = relative(rng, letters, a, shift);
  return {a, b};
}

// The band's fill, whole and in blocks, against the plain table restricted to the same band,
// exactly, on random profiles and bands about random centres (rising or not) from none to the
// whole table; where
// the whole table's path keeps inside the band, the band gives that path and score.
TEST(ProfileDp, BandMatchesThePlainTableOfTheSameBand) {
  const std::string dna = "ACGT";
  std::mt19937 rng(20261226);
  const ScoreModel base({dna}, SubstitutionMatrix::dna(), GapCosts{});
  for (int trial = 0; trial < 150; ++trial) {
    const float open = 2.0f + static_cast<float>(rng() % 12);
    const ScoreModel model = base.withGaps(
        GapCosts{open, 0.5f + static_cast<float>(rng() % 3), open / 2, 0.5f, (trial & 1) != 0,
                 (trial & 2) != 0, static_cast<float>(trial % 3) / 2,
                 static_cast<float>((trial / 3) % 3) / 2});
    const Profile a = randomProfile(rng, model, dna, 1 + rng() % 3, rng() % 30);
    const Profile b = randomProfile(rng, model, dna, 1 + rng() % 3, rng() % 30);
    const int n = a.width();
    const int m = b.width();
    const Alignment whole = plainAlign(a, b, model.gaps());
    std::vector<int> wander = diagonal(n, m);
    if (trial % 2 == 1) {
      for (int i = 1; i < n; ++i) wander[i] = static_cast<int>(rng() % (m + 1));
    }
    for (const int w : {0, 1, 2, 3, 5, 8, 13, 40}) {
      const BandRows band = bandAround(wander, m, w);
      const Alignment plain = plainAlign(a, b, model.gaps(), &band);
      bool near = false;
      const Alignment fast = alignProfilesInBand(a, b, model, band, -(1 << 30), near);
      // About a centre that falls back a band may hold no path: reported as near its edge.
      const bool unreachable = plain.score < -1e29f;
      ASSERT_EQ(near, unreachable) << "trial " << trial << " band " << w;
      if (unreachable) continue;
      // The band filled in blocks of rows, recomputed for the traceback, gives the same.
      for (const std::size_t bytes : {std::size_t{0}, std::size_t{40}}) {
        bool blockedNear = true;
        const Alignment blocked =
            alignProfilesInBand(a, b, model, band, -(1 << 30), blockedNear, bytes);
        ASSERT_FALSE(blockedNear) << "trial " << trial << " band " << w;
        ASSERT_EQ(blocked.score, plain.score) << "trial " << trial << " band " << w;
        ASSERT_EQ(blocked.path, plain.path) << "trial " << trial << " band " << w;
      }
      ASSERT_EQ(fast.score, plain.score) << "trial " << trial << " band " << w;
      ASSERT_EQ(fast.path, plain.path) << "trial " << trial << " band " << w;
      bool keeps = true;
      int i = 0;
      int j = 0;
      for (const Step step : whole.path) {
        i += step != Step::kBOnly;
        j += step != Step::kAOnly;
        keeps = keeps && j >= band.lo[i] && j <= band.hi[i];
      }
      if (keeps) {
        ASSERT_EQ(fast.score, whole.score) << "trial " << trial << " band " << w;
        ASSERT_EQ(fast.path, whole.path) << "trial " << trial << " band " << w;
      }
    }
  }
}

// Long profiles in a band that follows their shared words (or the diagonal) and doubles until
// its path keeps near its centre: the whole table's alignment, on related pairs of 1,500 to
// 3,000 letters whose path runs up to 300 columns off the diagonal, of sequences and of
// profiles of two rows.
TEST(ProfileDp, LongProfilesInABandMatchTheWholeTable) {
  const std::string dna = "ACGT";
  std::mt19937 rng(20261227);
  const ScoreModel base({dna}, SubstitutionMatrix::nucleotides(5, -2, -4), GapCosts{});
  for (int trial = 0; trial < 12; ++trial) {
    const ScoreModel model = base.withGaps(GapCosts{16.0f, 1.0f, 16.0f, 1.0f, (trial & 1) != 0,
                                                    (trial & 2) != 0, 0.0f, 0.5f});
    const int length = 1500 + static_cast<int>(rng() % 1500);
    const int shift = static_cast<int>(rng() % 300);
    const auto [x, y] = relatedPair(rng, dna, length, shift);
    Profile a(x, 1.0f, model);
    Profile b(y, 1.0f, model);
    if (trial % 3 == 2) {
      // Each side a profile of its sequence and a relative of it.
      const Profile a2(relative(rng, dna, x, 0), 1.0f, model);
      const Profile b2(relative(rng, dna, y, 0), 1.0f, model);
      a = Profile(a, a2, alignProfiles(a, a2, model).path);
      b = Profile(b, b2, alignProfiles(b, b2, model).path);
    }
    const Alignment whole = alignProfiles(a, b, model);
    const Alignment banded = alignLongProfiles(a, b, model, BandOptions{0, 32});
    ASSERT_EQ(banded.score, whole.score) << "trial " << trial << " shift " << shift;
    ASSERT_EQ(banded.path, whole.path) << "trial " << trial << " shift " << shift;
  }
}

// A path 60 columns off the diagonal comes near the edge of a band of 64 about the diagonal:
// reported, and no path given. The band about the shared words holds it well inside.
TEST(ProfileDp, BandEdgeIsReportedAndTheWordChainFollowsTheShift) {
  const std::string dna = "ACGT";
  std::mt19937 rng(20261228);
  const ScoreModel model({dna}, SubstitutionMatrix::nucleotides(5, -2, -4),
                         GapCosts{16.0f, 1.0f, 16.0f, 1.0f});
  const auto [x, y] = relatedPair(rng, dna, 600, 60);
  const Profile a(x, 1.0f, model);
  const Profile b(y, 1.0f, model);
  bool near = false;
  const Alignment cut =
      alignProfilesInBand(a, b, model, bandAround(diagonal(a.width(), b.width()), b.width(), 64),
                          16, near);
  EXPECT_TRUE(near);
  EXPECT_TRUE(cut.path.empty());
  const Alignment whole = alignProfiles(a, b, model);
  const BandRows follows =
      bandAround(bandCenter(a, b, model.residueCount()), b.width(), 16);
  const Alignment inside = alignProfilesInBand(a, b, model, follows, 4, near);
  EXPECT_FALSE(near);
  EXPECT_EQ(inside.path, whole.path);
}

// The M and X pass in four-column lanes, then one column at a time for the rest, gives the
// bits of the pass one column at a time, traceback bytes included. The values come from a few
// levels so that every kind of tie turns up, with the table's "none" among them; cells outside
// the filled columns must stay untouched.
TEST(ProfileRow, VectorLanesMatchTheScalarLaneBitForBit) {
#if ZORVI_SIMD && defined(__x86_64__)
  std::mt19937 rng(20261225);
  const float levels[] = {-1e30f, -3.0f, -1.5f, 0.0f, 0.5f, 2.0f, 7.25f};
  const auto value = [&]() {
    return rng() % 4 == 0 ? static_cast<float>(static_cast<int>(rng() % 2001) - 1000) / 64.0f
                          : levels[rng() % std::size(levels)];
  };
  for (int trial = 0; trial < 2000; ++trial) {
    const int columns = static_cast<int>(rng() % 40);
    const std::size_t cells = static_cast<std::size_t>(columns) + 1;
    std::vector<float> pm(cells), px(cells), py(cells), score(cells), shape(cells);
    for (std::size_t j = 0; j < cells; ++j) {
      pm[j] = value();
      px[j] = value();
      py[j] = value();
      score[j] = value();
      shape[j] = static_cast<float>(rng() % 5) / 4.0f;
    }
    const float open = static_cast<float>(rng() % 40) / 4.0f;
    const float extend = static_cast<float>(rng() % 8) / 4.0f;
    const int from = 1 + static_cast<int>(rng() % 3);
    const int end = std::max(from, columns + 1 - static_cast<int>(rng() % 2));
    struct Out {
      std::vector<float> m, x;
      std::vector<unsigned char> trace;
    };
    const auto fill = [&](bool lanes, bool trace) {
      Out out{std::vector<float>(cells, 99.0f), std::vector<float>(cells, 99.0f),
              std::vector<unsigned char>(cells, 0xee)};
      const MatchAndXRow row{pm.data(), px.data(), py.data(),    score.data(), shape.data(),
                             open,      extend,    out.m.data(), out.x.data(), out.trace.data()};
      int j = from;
      if (lanes) {
        j = trace ? fillMatchAndX<Sse2Lane, true>(row, j, end)
                  : fillMatchAndX<Sse2Lane, false>(row, j, end);
        EXPECT_EQ((j - from) % 4, 0);
        EXPECT_LT(end - j, 4);
      }
      j = trace ? fillMatchAndX<ScalarLane, true>(row, j, end)
                : fillMatchAndX<ScalarLane, false>(row, j, end);
      EXPECT_EQ(j, end);
      return out;
    };
    const Out plain = fill(false, true);
    for (int j = 0; j < static_cast<int>(cells); ++j) {
      if (j >= from && j < end) continue;
      ASSERT_EQ(plain.m[j], 99.0f) << "trial " << trial << " column " << j;
      ASSERT_EQ(plain.trace[j], 0xee) << "trial " << trial << " column " << j;
    }
    for (const bool trace : {true, false}) {
      const Out fast = fill(true, trace);
      ASSERT_EQ(std::memcmp(fast.m.data(), plain.m.data(), cells * sizeof(float)), 0)
          << "trial " << trial;
      ASSERT_EQ(std::memcmp(fast.x.data(), plain.x.data(), cells * sizeof(float)), 0)
          << "trial " << trial;
      if (trace) {
        ASSERT_EQ(fast.trace, plain.trace) << "trial " << trial;
      }
    }
  }
#else
  GTEST_SKIP() << "built without vector code";
#endif
}

TEST(ProfileDp, HandWorkedPairs) {
  struct Case {
    std::string a, b;
    std::string expectedA, expectedB;
  };
  // DNA +5/-4; inner gaps cost 10 + 1 per position, end gaps 2 + 1.
  const Case cases[] = {
      {"ACGTACGT", "ACGTACGT", "ACGTACGT", "ACGTACGT"},
      {"ACGTAAGCA", "ACGTGCA", "ACGTAAGCA", "ACGT--GCA"},
      {"GGACGTAC", "ACGTAC", "GGACGTAC", "--ACGTAC"},
      {"ACGT", "", "ACGT", "----"},
  };
  for (const Case& c : cases) {
    const ScoreModel model({c.a, c.b}, SubstitutionMatrix::dna(),
                           GapCosts{10.0f, 1.0f, 2.0f, 1.0f});
    const Profile a(c.a, 1.0f, model);
    const Profile b(c.b, 1.0f, model);
    const Alignment al = alignProfiles(a, b, model, 0, 2);
    std::string ra, rb;
    int i = 0, j = 0;
    for (const Step s : al.path) {
      ra.push_back(s == Step::kBOnly ? '-' : c.a[i++]);
      rb.push_back(s == Step::kAOnly ? '-' : c.b[j++]);
    }
    EXPECT_EQ(ra, c.expectedA) << c.a << " / " << c.b;
    EXPECT_EQ(rb, c.expectedB) << c.a << " / " << c.b;
  }
}

// The opening share of a boundary is the weight of the rows that hold residues on both sides
// of it (an end counts as a residue), counted from the rows of the joined profile laid out.
TEST(Profile, OpenShareCountsTheRowsWithResiduesOnBothSides) {
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  const ScoreModel model({letters}, SubstitutionMatrix::blosum62(), GapCosts{});
  std::mt19937 rng(20261225);
  for (int trial = 0; trial < 100; ++trial) {
    // Two groups of rows, each joined straight, then joined to each other along a random path.
    std::vector<std::string> rows;
    std::vector<float> weights;
    std::vector<Profile> sides;
    std::vector<std::size_t> firstRow;
    for (int side = 0; side < 2; ++side) {
      const int width = static_cast<int>(rng() % 8);
      const int count = 1 + static_cast<int>(rng() % 3);
      firstRow.push_back(rows.size());
      for (int r = 0; r < count; ++r) {
        rows.push_back(randomRow(rng, letters, width, 40));
        weights.push_back(0.5f + static_cast<float>(rng() % 4));
        const Profile one(rows.back(), weights.back(), model);
        if (r == 0) {
          sides.push_back(one);
        } else {
          sides.back() = Profile(sides.back(), one,
                                 std::vector<Step>(static_cast<std::size_t>(width), Step::kBoth));
        }
      }
    }
    std::vector<Step> path;
    int i = 0, j = 0;
    while (i < sides[0].width() || j < sides[1].width()) {
      const int pick = static_cast<int>(rng() % 3);
      if (i < sides[0].width() && j < sides[1].width() && pick == 0) {
        path.push_back(Step::kBoth);
        ++i;
        ++j;
      } else if (i < sides[0].width() && (pick == 1 || j == sides[1].width())) {
        path.push_back(Step::kAOnly);
        ++i;
      } else {
        path.push_back(Step::kBOnly);
        ++j;
      }
    }
    const Profile joined(sides[0], sides[1], path);
    // The rows laid out along the path.
    std::vector<std::string> laid(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const bool inA = r < firstRow[1];
      std::size_t k = 0;
      for (const Step step : path) {
        const bool holds = inA ? step != Step::kBOnly : step != Step::kAOnly;
        laid[r].push_back(holds ? rows[r][k++] : '-');
      }
    }
    float total = 0;
    for (const float w : weights) total += w;
    for (int b = 0; b <= joined.width(); ++b) {
      float both = 0;
      for (std::size_t r = 0; r < laid.size(); ++r) {
        const bool before = b == 0 || laid[r][b - 1] != '-';
        const bool after = b == joined.width() || laid[r][b] != '-';
        if (before && after) both += weights[r];
      }
      EXPECT_NEAR(joined.openShare(b), both / total, 1e-5)
          << "trial " << trial << " boundary " << b;
    }
  }
}

// A column score is the weighted mean of the pair scores of its letters; gaps add nothing.
TEST(Profile, ColumnScoreIsTheWeightedMeanOverLetterPairs) {
  const SubstitutionMatrix matrix = SubstitutionMatrix::blosum62();
  const ScoreModel model({"ACDW"}, matrix, GapCosts{});
  const std::vector<std::string> rowsA = {"AC-", "W-D", "AAA"};
  const std::vector<float> weightsA = {1.0f, 2.0f, 0.5f};
  const std::vector<std::string> rowsB = {"DW", "-C"};
  const std::vector<float> weightsB = {3.0f, 1.0f};
  const auto build = [&](const std::vector<std::string>& rows, const std::vector<float>& w) {
    Profile p(rows[0], w[0], model);
    for (std::size_t r = 1; r < rows.size(); ++r) {
      p = Profile(p, Profile(rows[r], w[r], model), std::vector<Step>(rows[0].size(), Step::kBoth));
    }
    return p;
  };
  const Profile a = build(rowsA, weightsA);
  const Profile b = build(rowsB, weightsB);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 2; ++j) {
      double sum = 0, wa = 0, wb = 0;
      for (float w : weightsA) wa += w;
      for (float w : weightsB) wb += w;
      for (std::size_t x = 0; x < rowsA.size(); ++x) {
        for (std::size_t y = 0; y < rowsB.size(); ++y) {
          if (rowsA[x][i] == '-' || rowsB[y][j] == '-') continue;
          sum += weightsA[x] * weightsB[y] * matrix(rowsA[x][i], rowsB[y][j]);
        }
      }
      EXPECT_NEAR(a.columnScore(i, b, j), sum / (wa * wb), 1e-5) << i << "," << j;
    }
  }
}

}  // namespace
}  // namespace zorvi::profile
