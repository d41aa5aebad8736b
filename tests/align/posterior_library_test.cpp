// The posterior library: the pair model's match posteriors against the sum over every
// alignment of small pairs, enumerated one by one; the transformation of a weighted library
// against its formula summed plainly over dense tables, bit for bit; and the whole library path
// on posterior weights.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "align/profile/library_join.h"
#include "align/profile/pair_hmm.h"
#include "align/profile/pair_hmm_rows.h"
#include "align/profile/pair_library.h"
#include "align/profile/posterior_library.h"
#include "align/profile/score_model.h"
#include "align/substitution.h"
#include "reference/pair_hmm_reference.h"
#include "support/alignment_check.h"

namespace zorvi::profile {
namespace {

std::string randomSequence(std::mt19937& rng, int length, const std::string& letters) {
  std::string s;
  for (int i = 0; i < length; ++i) s += letters[rng() % letters.size()];
  return s;
}

// n copies of root, each letter changed one time in `changeOneIn`, and every other copy missing
// a stretch of 1 to `longestCut` letters.
std::vector<std::string> relatedFamily(std::mt19937& rng, const std::string& root, int n,
                                       const std::string& letters, unsigned changeOneIn,
                                       unsigned longestCut) {
  std::vector<std::string> family;
  for (int i = 0; i < n; ++i) {
    std::string s = root;
    for (char& c : s) {
      if (rng() % changeOneIn == 0) c = letters[rng() % letters.size()];
    }
    if (rng() % 2 == 0) s.erase(rng() % s.size(), 1 + rng() % longestCut);
    family.push_back(s);
  }
  return family;
}

// The two libraries hold the same entries, residue by residue, in the same order.
void expectSameEntries(const PairLibrary& got, const PairLibrary& want,
                       const std::vector<int>& lengths, const std::string& what = "") {
  for (int x = 0; x < static_cast<int>(lengths.size()); ++x) {
    for (int p = 0; p < lengths[x]; ++p) {
      ASSERT_EQ(got.end(x, p) - got.begin(x, p), want.end(x, p) - want.begin(x, p)) << what;
      for (const LibraryEntry *g = got.begin(x, p), *w = want.begin(x, p); g != got.end(x, p);
           ++g, ++w) {
        ASSERT_EQ(g->seq, w->seq);
        ASSERT_EQ(g->pos, w->pos);
        ASSERT_EQ(g->weight, w->weight);
      }
    }
  }
}

// The posteriors of every cell the plain way: every alignment of a and b walked state by state
// (a match, a gap in b, a gap in a; no gap of one kind straight after the other), each weighed
// by its transitions and its matches' odds.
std::vector<double> enumeratedPosteriors(const std::string& a, const std::string& b,
                                         const ScoreModel& model, const std::vector<float>& odds,
                                         const PairHmm& hmm) {
  const int n = static_cast<int>(a.size());
  const int m = static_cast<int>(b.size());
  const int k1 = model.residueCount() + 1;
  const auto type = [&](char c) { return model.index(c) < 0 ? k1 - 1 : model.index(c); };
  const double d = hmm.open;
  const double e = hmm.extend;
  std::vector<double> post(static_cast<std::size_t>(n) * m, 0.0);
  double total = 0;
  std::vector<std::pair<int, int>> matches;
  // state: 0 match (or the start), 1 a residue of a against a gap, 2 of b against a gap.
  std::function<void(int, int, int, double)> walk = [&](int i, int j, int state, double w) {
    if (i == n && j == m) {
      total += w;
      for (const auto& [p, q] : matches) post[static_cast<std::size_t>(p) * m + q] += w;
      return;
    }
    if (i < n && j < m) {
      const double t = state == 0 ? 1 - 2 * d : 1 - e;
      matches.push_back({i, j});
      walk(i + 1, j + 1, 0,
           w * t * odds[static_cast<std::size_t>(type(a[i])) * k1 + type(b[j])]);
      matches.pop_back();
    }
    if (i < n && state != 2) walk(i + 1, j, 1, w * (state == 0 ? d : e));
    if (j < m && state != 1) walk(i, j + 1, 2, w * (state == 0 ? d : e));
  };
  walk(0, 0, 0, 1.0);
  for (double& p : post) p /= total;
  return post;
}

TEST(PairHmm, PosteriorsAreThoseOfEveryAlignmentEnumerated) {
  std::mt19937 rng(1226);
  const std::array<PairHmm, 4> models = {PairHmm{0.02f, 0.6f, 1.0f, 0.0f},
                                         PairHmm{0.2f, 0.3f, 1.0f, 0.0f},
                                         PairHmm{0.05f, 0.9f, 0.5f, 0.0f},
                                         PairHmm{0.1f, 0.5f, 2.0f, 0.0f}};
  for (int trial = 0; trial < 48; ++trial) {
    const bool dna = trial % 2 == 1;
    const std::string letters = dna ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY";
    const std::string a = randomSequence(rng, 1 + static_cast<int>(rng() % 6), letters);
    std::string b = randomSequence(rng, 1 + static_cast<int>(rng() % 6), letters);
    if (trial % 3 == 0) b = a.substr(0, std::max<std::size_t>(1, a.size() - 1));
    const std::vector<std::string> pair = {a, b};
    const ScoreModel model(pair, SubstitutionMatrix::forAlphabet(dna ? Alphabet::kDna
                                                                     : Alphabet::kProtein),
                           GapCosts{}, 0.0f);
    const PairHmm& hmm = models[static_cast<std::size_t>(trial) % models.size()];
    const std::vector<float> odds = emissionOdds(model, pair, 0.0f, hmm.scale);
    const std::vector<double> want = enumeratedPosteriors(a, b, model, odds, hmm);
    const std::vector<MatchPosterior> got = matchPosteriors(a, b, model, odds, hmm);
    std::vector<double> dense(want.size(), 0.0);
    for (std::size_t c = 1; c < got.size(); ++c) {
      ASSERT_TRUE(got[c - 1].p < got[c].p || (got[c - 1].p == got[c].p && got[c - 1].q < got[c].q))
          << trial;
    }
    for (const MatchPosterior& c : got) dense[static_cast<std::size_t>(c.p) * b.size() + c.q] = c.prob;
    for (std::size_t c = 0; c < want.size(); ++c)
      EXPECT_NEAR(dense[c], want[c], 1e-5 + 1e-4 * want[c]) << trial << " " << a << " " << b
                                                            << " cell " << c;
    // A threshold keeps exactly the cells at or above it.
    PairHmm cut = hmm;
    cut.threshold = 0.2f;
    for (const MatchPosterior& c : matchPosteriors(a, b, model, odds, cut))
      EXPECT_GE(c.prob, 0.2f);
    std::size_t above = 0;
    for (const double p : want) above += p >= 0.2 + 1e-4;
    EXPECT_GE(matchPosteriors(a, b, model, odds, cut).size(), above);
  }
}

// Long pairs: the rows rescaled, nothing overflows or vanishes. Each residue's posteriors sum to
// at most 1, and a sequence against itself is aligned to itself with near certainty; a '-' of
// either sequence takes no posterior.
TEST(PairHmm, LongPairsStayInRangeAndResiduesSumToAtMostOne) {
  std::mt19937 rng(77);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  const std::string a = randomSequence(rng, 1500, letters);
  std::string b = a;
  for (std::size_t i = 0; i < b.size(); i += 7) b[i] = letters[rng() % letters.size()];
  b.erase(600, 40);
  b.insert(200, "WWWWWW");
  std::string gapped = a;
  gapped[10] = '-';
  const std::vector<std::string> family = {a, b, gapped};
  const ScoreModel model(family, SubstitutionMatrix::blosum62(), GapCosts{}, 3.0f);
  const std::vector<float> odds = emissionOdds(model, family, 3.0f, 1.0f);
  PairHmm hmm;
  hmm.threshold = 0.001f;
  const std::vector<MatchPosterior> self = matchPosteriors(a, a, model, odds, hmm);
  int diagonal = 0;
  for (const MatchPosterior& c : self) {
    ASSERT_TRUE(std::isfinite(c.prob));
    if (c.p == c.q && c.prob > 0.95f) ++diagonal;
  }
  EXPECT_GE(diagonal, 1490);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {2, 1}}) {
    const std::vector<MatchPosterior> got =
        matchPosteriors(family[x], family[y], model, odds, hmm);
    ASSERT_FALSE(got.empty());
    std::vector<double> rowSum(family[x].size(), 0.0);
    std::vector<double> columnSum(family[y].size(), 0.0);
    for (const MatchPosterior& c : got) {
      ASSERT_TRUE(std::isfinite(c.prob));
      ASSERT_NE(family[x][c.p], '-');
      ASSERT_NE(family[y][c.q], '-');
      rowSum[c.p] += c.prob;
      columnSum[c.q] += c.prob;
    }
    for (const double s : rowSum) EXPECT_LE(s, 1.0 + 1e-4);
    for (const double s : columnSum) EXPECT_LE(s, 1.0 + 1e-4);
    // Most residues of these related sequences have one confident partner.
    int sure = 0;
    for (const double s : rowSum) sure += s > 0.9;
    EXPECT_GT(sure, 1300);
  }
}

// A band about the pairwise alignment's path: as wide as the sequences it is the whole table,
// bit for bit; a narrow one on related pairs keeps what holds weight, within a little.
TEST(PairHmm, BandAboutThePathKeepsThePosteriors) {
  std::mt19937 rng(4);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  for (int trial = 0; trial < 8; ++trial) {
    const std::string a = randomSequence(rng, 100 + static_cast<int>(rng() % 200), letters);
    std::string b = a;
    for (char& c : b) {
      if (rng() % 3 == 0) c = letters[rng() % letters.size()];
    }
    b.erase(rng() % 80, 1 + rng() % 12);
    b.insert(rng() % 80, randomSequence(rng, 1 + static_cast<int>(rng() % 12), letters));
    if (trial % 2 == 1) b = randomSequence(rng, 30, letters) + b.substr(0, b.size() - 20);
    const std::vector<std::string> pair = {a, b};
    const ScoreModel model(pair, SubstitutionMatrix::blosum62(), GapCosts{}, 3.0f);
    const PairAlignments aligned = alignPairs(pair, model, 1);
    const std::vector<float> odds = emissionOdds(model, pair, 3.0f, 1.0f);
    PairHmm hmm;
    hmm.threshold = 0.0f;
    const std::vector<MatchPosterior> full = matchPosteriors(a, b, model, odds, hmm);
    hmm.band = 1000;
    const std::vector<MatchPosterior> wide =
        matchPosteriors(a, b, model, odds, hmm, nullptr, &aligned.aligned[0][1]);
    ASSERT_EQ(wide.size(), full.size());
    for (std::size_t c = 0; c < full.size(); ++c) {
      ASSERT_EQ(wide[c].p, full[c].p);
      ASSERT_EQ(wide[c].q, full[c].q);
      ASSERT_EQ(wide[c].prob, full[c].prob);
    }
    hmm.band = 16;
    hmm.threshold = 0.01f;
    const std::vector<MatchPosterior> narrow =
        matchPosteriors(a, b, model, odds, hmm, nullptr, &aligned.aligned[0][1]);
    std::vector<float> dense(a.size() * b.size(), 0.0f);
    for (const MatchPosterior& c : full) dense[static_cast<std::size_t>(c.p) * b.size() + c.q] = c.prob;
    std::vector<double> rowSum(a.size(), 0.0);
    for (const MatchPosterior& c : narrow) rowSum[c.p] += c.prob;
    for (const double sum : rowSum) EXPECT_LE(sum, 1.0 + 1e-4);
    // (A stretch of b unrelated to a, on odd trials, has alignments off the band that hold
    // weight; the band leaves them out.)
    if (trial % 2 == 1) continue;
    std::size_t heavy = 0;
    for (const MatchPosterior& c : narrow) {
      EXPECT_NEAR(c.prob, dense[static_cast<std::size_t>(c.p) * b.size() + c.q], 0.02) << trial;
      heavy += c.prob >= 0.1f;
    }
    std::size_t want = 0;
    for (const float p : dense) want += p >= 0.1f;
    EXPECT_GE(heavy + want / 50, want) << trial;
  }
}

// A row's largest cell in vector lanes against the plain scan: every start and end over rows
// that mix zeros, tiny and huge values, with the largest at either end or in the middle.
TEST(PairHmm, LargestCellInLanesIsThePlainOnes) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int trial = 0; trial < 40; ++trial) {
    const std::size_t w = 1 + rng() % 48;
    std::vector<float> rows(3 * w + 1);
    for (float& v : rows) {
      const int kind = static_cast<int>(rng() % 4);
      v = kind == 0 ? 0.0f : std::ldexp(unit(rng), static_cast<int>(rng() % 200) - 140);
    }
    if (trial % 5 == 0) std::fill(rows.begin(), rows.end(), 0.0f);
    const float* r0 = rows.data();
    const float* r1 = r0 + w;
    const float* r2 = r1 + w;
    for (std::size_t from = 0; from < w; ++from) {
      for (std::size_t to = from; to < w; ++to)
        ASSERT_EQ(largestCell(r0, r1, r2, from, to), largestCellPlain(r0, r1, r2, from, to))
            << trial << " " << from << " " << to;
    }
  }
}

// The fast form against its first, plain form, bit for bit: related and unrelated pairs, with
// gaps, of protein and DNA, the whole table and bands about the path, thresholds from 0 (every
// cell read out) up, one workspace kept across pairs of changing lengths; and read out on the
// path alone.
TEST(PairHmm, FastFormGivesThePlainFormsPosteriorsBitForBit) {
  std::mt19937 rng(11);
  struct Case {
    std::string letters;
    int band;
    float threshold;
  };
  const std::vector<Case> cases = {{"ACDEFGHIKLMNPQRSTVWY", 0, 0.0f},
                                   {"ACDEFGHIKLMNPQRSTVWY", 0, 0.01f},
                                   {"ACDEFGHIKLMNPQRSTVWY", 16, 0.01f},
                                   {"ACDEFGHIKLMNPQRSTVWY", 3, 0.2f},
                                   {"ACGT", 8, 0.0f},
                                   {"ACGT", 16, 0.05f}};
  PairHmmWorkspace workspace;
  for (const Case& c : cases) {
    for (int trial = 0; trial < 12; ++trial) {
      const std::string a = randomSequence(rng, 1 + static_cast<int>(rng() % 260), c.letters);
      std::string b = a;
      for (char& x : b) {
        if (rng() % 4 == 0) x = c.letters[rng() % c.letters.size()];
      }
      if (b.size() > 10) b.erase(rng() % (b.size() - 5), 1 + rng() % 5);
      if (trial % 3 == 1) b = randomSequence(rng, 1 + static_cast<int>(rng() % 200), c.letters);
      if (trial % 4 == 2) b[rng() % b.size()] = '-';
      const std::vector<std::string> pair = {a, b};
      const ScoreModel model(pair, SubstitutionMatrix::blosum62(), GapCosts{}, 3.0f);
      const PairAlignments aligned = alignPairs(pair, model, 1);
      const std::vector<float> odds = emissionOdds(model, pair, 3.0f, 1.0f);
      PairHmm hmm;
      hmm.band = c.band;
      hmm.threshold = c.threshold;
      const std::vector<int>* path = c.band > 0 ? &aligned.aligned[0][1] : nullptr;
      const std::vector<MatchPosterior> want =
          reference::matchPosteriorsReference(a, b, model, odds, hmm, path);
      const std::vector<MatchPosterior> got =
          matchPosteriors(a, b, model, odds, hmm, &workspace, path);
      ASSERT_EQ(got.size(), want.size()) << c.letters << " " << c.band << " " << trial;
      for (std::size_t k = 0; k < want.size(); ++k) {
        ASSERT_EQ(got[k].p, want[k].p);
        ASSERT_EQ(got[k].q, want[k].q);
        ASSERT_EQ(got[k].prob, want[k].prob) << c.letters << " " << c.band << " " << trial;
      }
      // Read out on the path alone: exactly the posteriors of the pairs the alignment aligns.
      if (path == nullptr) continue;
      hmm.pathOnly = true;
      const std::vector<MatchPosterior> onPath =
          matchPosteriors(a, b, model, odds, hmm, &workspace, path);
      std::vector<MatchPosterior> wantOnPath;
      for (const MatchPosterior& m : want) {
        if ((*path)[static_cast<std::size_t>(m.p)] == m.q) wantOnPath.push_back(m);
      }
      ASSERT_EQ(onPath.size(), wantOnPath.size()) << c.letters << " " << c.band << " " << trial;
      for (std::size_t k = 0; k < onPath.size(); ++k) {
        ASSERT_EQ(onPath[k].p, wantOnPath[k].p);
        ASSERT_EQ(onPath[k].q, wantOnPath[k].q);
        ASSERT_EQ(onPath[k].prob, wantOnPath[k].prob);
      }
    }
  }
}

TEST(PairHmm, EmissionOddsAreLogOddsAtTheFamilysScale) {
  const std::vector<std::string> family = {"MKVLAAGIVWEERKDDA", "MKVAAGIVWEEPPRST", "ACDEFGHIKLMNPQRSTVWY"};
  for (const float offset : {0.0f, 3.0f}) {
    const ScoreModel model(family, SubstitutionMatrix::blosum62(), GapCosts{}, offset);
    const int k = model.residueCount();
    std::vector<double> freq(static_cast<std::size_t>(k), 0.0);
    double total = 0;
    for (const std::string& q : family) {
      for (const char c : q) {
        freq[static_cast<std::size_t>(model.index(c))] += 1;
        total += 1;
      }
    }
    const std::vector<float> odds = emissionOdds(model, family, offset, 1.0f);
    double sum = 0;
    for (int a = 0; a < k; ++a) {
      for (int b = 0; b < k; ++b)
        sum += freq[a] / total * freq[b] / total * odds[static_cast<std::size_t>(a) * (k + 1) + b];
    }
    EXPECT_NEAR(sum, 1.0, 1e-4) << offset;
    // Half the scale takes the square root of every odds.
    const std::vector<float> half = emissionOdds(model, family, offset, 0.5f);
    for (std::size_t c = 0; c < odds.size(); ++c)
      EXPECT_NEAR(half[c], std::sqrt(odds[c]), 1e-4 * std::sqrt(odds[c]));
  }
}

// A random weighted library, symmetric as a library of pair posteriors is: for each pair, a few
// cells of each residue with weights in 1/64ths that round differently in other orders of sums.
PairPosteriors randomPosteriors(std::mt19937& rng, const std::vector<int>& lengths) {
  PairPosteriors out;
  const int n = static_cast<int>(lengths.size());
  out.n = n;
  out.pair.resize(static_cast<std::size_t>(n) * n);
  for (int x = 0; x < n; ++x) {
    for (int y = x + 1; y < n; ++y) {
      if (rng() % 7 == 0) continue;  // a pair with nothing in common
      for (int p = 0; p < lengths[x]; ++p) {
        for (int q = 0; q < lengths[y]; ++q) {
          if (rng() % 4 != 0) continue;
          out.pair[static_cast<std::size_t>(x) * n + y].push_back(
              {p, q, static_cast<float>(1 + rng() % 63) / 63.0f});
        }
      }
    }
  }
  return out;
}

TEST(PosteriorLibrary, TransformationFollowsThePlainFormulaBitForBit) {
  std::mt19937 rng(2612);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 9);
    std::vector<int> lengths;
    for (int x = 0; x < n; ++x)
      lengths.push_back(rng() % 8 == 0 ? 0 : 1 + static_cast<int>(rng() % 12));
    const PairPosteriors posteriors = randomPosteriors(rng, lengths);
    const PairLibrary direct = posteriorLibrary(posteriors, lengths);
    // Dense tables: w[x][y][p * ly + q].
    std::vector<std::vector<std::vector<float>>> w(n, std::vector<std::vector<float>>(n));
    for (int x = 0; x < n; ++x) {
      for (int y = 0; y < n; ++y)
        w[x][y].assign(static_cast<std::size_t>(lengths[x]) * lengths[y], 0.0f);
    }
    for (int x = 0; x < n; ++x) {
      for (int y = x + 1; y < n; ++y) {
        for (const MatchPosterior& c : posteriors.pair[static_cast<std::size_t>(x) * n + y]) {
          w[x][y][static_cast<std::size_t>(c.p) * lengths[y] + c.q] = c.prob;
          w[y][x][static_cast<std::size_t>(c.q) * lengths[x] + c.p] = c.prob;
        }
      }
    }
    // The direct library holds the posteriors on both sides.
    for (int x = 0; x < n; ++x) {
      for (int p = 0; p < lengths[x]; ++p) {
        for (int y = 0; y < n; ++y) {
          for (int q = 0; q < (y == x ? 0 : lengths[y]); ++q)
            ASSERT_EQ(direct.weight(x, p, y, q), w[x][y][static_cast<std::size_t>(p) * lengths[y] + q]);
        }
      }
    }
    for (const Consistency form : {Consistency::kProduct, Consistency::kMin}) {
      const bool product = form == Consistency::kProduct;
      const float keep = std::array<float, 3>{0.0f, 0.3f, 0.6f}[trial % 3];
      // sums[x][y][p * ly + q] for x < y, each adding its terms in the formula's order.
      std::vector<std::vector<std::vector<float>>> sums(n, std::vector<std::vector<float>>(n));
      for (int x = 0; x < n; ++x) {
        for (int y = x + 1; y < n; ++y) {
          sums[x][y].assign(static_cast<std::size_t>(lengths[x]) * lengths[y], 0.0f);
          for (int p = 0; p < lengths[x]; ++p) {
            for (int q = 0; q < lengths[y]; ++q) {
              float s = 0;
              const float own = w[x][y][static_cast<std::size_t>(p) * lengths[y] + q];
              if (own > 0) s += (product ? 2.0f : 1.0f) * own;
              for (int z = 0; z < n; ++z) {
                if (z == x || z == y) continue;
                for (int k = 0; k < lengths[z]; ++k) {
                  const float a = w[x][z][static_cast<std::size_t>(p) * lengths[z] + k];
                  const float b = w[z][y][static_cast<std::size_t>(k) * lengths[y] + q];
                  if (a > 0 && b > 0) s += product ? a * b : std::min(a, b);
                }
              }
              sums[x][y][static_cast<std::size_t>(p) * lengths[y] + q] = s;
            }
          }
        }
      }
      const float scale = product ? 1.0f / static_cast<float>(n)
                                  : (n > 1 ? 1.0f / static_cast<float>(n - 1) : 1.0f);
      for (const int threads : {1, 3}) {
        const PairLibrary got = transformLibrary(direct, form, keep, threads);
        for (int x = 0; x < n; ++x) {
          for (int p = 0; p < lengths[x]; ++p) {
            std::vector<LibraryEntry> want;
            for (int y = 0; y < n; ++y) {
              if (y == x) continue;
              const auto sum = [&](int q) {
                return x < y ? sums[x][y][static_cast<std::size_t>(p) * lengths[y] + q]
                             : sums[y][x][static_cast<std::size_t>(q) * lengths[x] + p];
              };
              float top = 0;
              for (int q = 0; q < lengths[y]; ++q) top = std::max(top, sum(q));
              for (int q = 0; q < lengths[y]; ++q) {
                if (sum(q) > 0 && sum(q) >= keep * top) want.push_back({y, q, sum(q) * scale});
              }
            }
            ASSERT_EQ(got.end(x, p) - got.begin(x, p), static_cast<std::ptrdiff_t>(want.size()))
                << trial << " product " << product << " threads " << threads << ": " << x << ","
                << p;
            for (std::size_t c = 0; c < want.size(); ++c) {
              const LibraryEntry& g = got.begin(x, p)[c];
              ASSERT_EQ(g.seq, want[c].seq);
              ASSERT_EQ(g.pos, want[c].pos);
              ASSERT_EQ(g.weight, want[c].weight) << trial << ": " << x << "," << p;
            }
          }
        }
      }
    }
  }
}

// The min form on the library of pairwise alignments (each aligned pair at its identity) is the
// consistent library of those alignments, entry for entry.
TEST(PosteriorLibrary, MinFormOfAlignedPairsIsTheConsistentLibrary) {
  std::mt19937 rng(31);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  for (int trial = 0; trial < 6; ++trial) {
    const std::string root = randomSequence(rng, 30 + static_cast<int>(rng() % 40), letters);
    const int n = 3 + static_cast<int>(rng() % 10);
    const std::vector<std::string> family = relatedFamily(rng, root, n, letters, 4, 5);
    std::vector<int> lengths;
    for (const std::string& s : family) lengths.push_back(static_cast<int>(s.size()));
    const ScoreModel model(family, SubstitutionMatrix::blosum62(), GapCosts{}, 3.0f);
    const PairAlignments pairs = alignPairs(family, model, 1);
    const float keep = trial % 2 == 0 ? 0.0f : 0.3f;
    const PairLibrary want = consistentLibrary(pairs, lengths, keep, 1);
    const PairLibrary got = transformLibrary(directLibrary(pairs, lengths), Consistency::kMin, keep, 2);
    expectSameEntries(got, want, lengths);
  }
}

// The fast transformation of pairwise alignments weighted residue pair by residue pair is the
// transformation of the library of those weights, in both forms, on any number of threads.
TEST(PosteriorLibrary, AlignedPairsByPosteriorGiveTheWeightedTransformation) {
  std::mt19937 rng(8);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  for (int trial = 0; trial < 6; ++trial) {
    const std::string root = randomSequence(rng, 30 + static_cast<int>(rng() % 40), letters);
    const int n = 3 + static_cast<int>(rng() % 12);
    const std::vector<std::string> family = relatedFamily(rng, root, n, letters, 3, 8);
    std::vector<int> lengths;
    for (const std::string& s : family) lengths.push_back(static_cast<int>(s.size()));
    const ScoreModel model(family, SubstitutionMatrix::blosum62(), GapCosts{}, 3.0f);
    PairAlignments pairs = alignPairs(family, model, 1);
    PairHmm hmm;
    hmm.threshold = trial % 2 == 0 ? 0.01f : 0.3f;
    const std::vector<float> odds = emissionOdds(model, family, 3.0f, 1.0f);
    const PairPosteriors posteriors = pairPosteriors(family, model, odds, hmm, 1);
    weighByPosteriors(pairs, posteriors);
    const PairLibrary direct = posteriorLibrary(onAlignedPairs(posteriors, pairs), lengths);
    for (const bool product : {false, true}) {
      const float keep = trial % 3 == 0 ? 0.0f : 0.3f;
      const PairLibrary want = transformLibrary(
          direct, product ? Consistency::kProduct : Consistency::kMin, keep, 1);
      for (const int threads : {1, 3}) {
        const PairLibrary got = consistentLibrary(pairs, lengths, keep, threads, {}, product);
        expectSameEntries(got, want, lengths,
                          "trial " + std::to_string(trial) + " product " + std::to_string(product));
      }
    }
  }
}

// The sparse library holding every pair, weighted by residue pair, is the dense one in either
// form; holding fewer pairs, its product form follows the formula over the partners shared.
TEST(PosteriorLibrary, SparseLibraryTakesTheSameWeights) {
  std::mt19937 rng(19);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  for (int trial = 0; trial < 6; ++trial) {
    const std::string root = randomSequence(rng, 20 + static_cast<int>(rng() % 30), letters);
    const int n = 3 + static_cast<int>(rng() % 10);
    const std::vector<std::string> family = relatedFamily(rng, root, n, letters, 3, 6);
    std::vector<int> lengths;
    for (const std::string& s : family) lengths.push_back(static_cast<int>(s.size()));
    const ScoreModel model(family, SubstitutionMatrix::blosum62(), GapCosts{}, 3.0f);
    const std::vector<float> odds = emissionOdds(model, family, 3.0f, 1.0f);
    PairHmm hmm;
    hmm.band = 8;
    std::vector<std::vector<int>> all(static_cast<std::size_t>(n));
    std::vector<std::vector<int>> some(static_cast<std::size_t>(n));
    for (int x = 0; x < n; ++x) {
      for (int y = 0; y < n; ++y) {
        if (y == x) continue;
        all[x].push_back(y);
        if ((x + y) % 3 != 0) some[x].push_back(y);
      }
    }
    const float keep = trial % 2 == 0 ? 0.0f : 0.3f;
    PairAlignments dense = alignPairs(family, model, 1);
    weighByPosteriors(dense, pairPosteriors(family, model, odds, hmm, 1, &dense));
    PairAlignments sparse = alignPairs(family, model, some, 1);
    const PairPosteriors sparsePosteriors = pairPosteriors(family, model, odds, hmm, 2, &sparse);
    weighByPosteriors(sparse, sparsePosteriors);
    for (const bool product : {false, true}) {
      const PairLibrary want = consistentLibrary(dense, lengths, keep, 1, {}, product);
      const PairLibrary got = sparseConsistentLibrary(dense, lengths, all, keep, 3, product);
      expectSameEntries(got, want, lengths);
      // Fewer pairs: only the pairs held have posteriors, and each entry is the formula over the
      // partners the two share.
      const PairLibrary held = sparseConsistentLibrary(sparse, lengths, some, 0.0f, 2, product);
      for (int x = 0; x < n; ++x) {
        for (int y = x + 1; y < n; ++y) {
          const bool listed = std::find(some[x].begin(), some[x].end(), y) != some[x].end();
          if (!listed) {
            EXPECT_TRUE(sparsePosteriors.pair[static_cast<std::size_t>(x) * n + y].empty());
            continue;
          }
          std::vector<int> shared;
          for (const int z : some[x]) {
            if (z != y && std::find(some[y].begin(), some[y].end(), z) != some[y].end())
              shared.push_back(z);
          }
          for (int p = 0; p < lengths[x]; ++p) {
            for (int q = 0; q < lengths[y]; ++q) {
              float sum = 0;
              if (sparse.aligned[x][y][p] == q && sparse.cellWeight[x][y][p] > 0)
                sum += (product ? 2.0f : 1.0f) * sparse.cellWeight[x][y][p];
              for (const int z : shared) {
                const int k = sparse.aligned[x][z][p];
                if (k < 0 || sparse.aligned[z][y][k] != q) continue;
                const float a = sparse.cellWeight[x][z][p];
                const float b = sparse.cellWeight[z][y][k];
                if (a > 0 && b > 0) sum += product ? a * b : std::min(a, b);
              }
              const float scale =
                  1.0f / static_cast<float>(shared.size() + (product ? 2 : 1));
              EXPECT_EQ(held.weight(x, p, y, q), sum > 0 ? sum * scale : 0.0f)
                  << trial << " product " << product << ": " << x << "," << p << " " << y << ","
                  << q;
            }
          }
        }
      }
    }
  }
}

// The posteriors of every pair are those of each pair alone for any number of threads, and
// keeping only the aligned pairs keeps exactly the cells on the pairwise alignments.
TEST(PosteriorLibrary, PairPosteriorsIgnoreThreadCountAndKeepAlignedCells) {
  std::mt19937 rng(5);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  const std::string root = randomSequence(rng, 80, letters);
  std::vector<std::string> family;
  for (int i = 0; i < 11; ++i) {
    std::string s = root;
    for (char& c : s) {
      if (rng() % 3 == 0) c = letters[rng() % letters.size()];
    }
    s.erase(rng() % 60, rng() % 10);
    family.push_back(i == 4 ? std::string() : s);
  }
  const ScoreModel model(family, SubstitutionMatrix::blosum62(), GapCosts{}, 3.0f);
  const std::vector<float> odds = emissionOdds(model, family, 3.0f, 1.0f);
  const PairHmm hmm;
  const PairPosteriors one = pairPosteriors(family, model, odds, hmm, 1);
  const PairPosteriors four = pairPosteriors(family, model, odds, hmm, 4);
  const PairAlignments pairs = alignPairs(family, model, 1);
  const PairPosteriors aligned = onAlignedPairs(one, pairs);
  const std::size_t n = family.size();
  for (std::size_t x = 0; x < n; ++x) {
    for (std::size_t y = x + 1; y < n; ++y) {
      const std::vector<MatchPosterior> alone = matchPosteriors(family[x], family[y], model, odds, hmm);
      for (const PairPosteriors* p : {&one, &four}) {
        const std::vector<MatchPosterior>& got = p->pair[x * n + y];
        ASSERT_EQ(got.size(), alone.size());
        for (std::size_t c = 0; c < got.size(); ++c) {
          ASSERT_EQ(got[c].p, alone[c].p);
          ASSERT_EQ(got[c].q, alone[c].q);
          ASSERT_EQ(got[c].prob, alone[c].prob);
        }
      }
      std::size_t onPath = 0;
      for (const MatchPosterior& c : alone) onPath += pairs.aligned[x][y][c.p] == c.q;
      EXPECT_EQ(aligned.pair[x * n + y].size(), onPath);
      for (const MatchPosterior& c : aligned.pair[x * n + y]) EXPECT_EQ(pairs.aligned[x][y][c.p], c.q);
    }
  }
}

TEST(PosteriorLibrary, WholePathSpellsTheSequencesAndIgnoresThreadCount) {
  const std::vector<std::vector<std::string>> families = {
      {"MKVLAAGIVW", "MKVAAGIVWE", "MKVLAGIVW", "KVLAAGIVWEE", "MKVLAAGIVW"},
      {"ACGTACGTTA", "ACGTCGTTA", "ACGGTACGTTAA", "CGTACGTT"},
      {"MKV", "", "MKV", "W"},
      {"MK-VLA", "MKV-LA", "M--KVLA", "-MKVLA-"},
  };
  LibrarySettings settings;
  settings.maxSequences = 100;
  settings.maxCells = 1e9;
  settings.posteriorCells = 1e9;
  settings.posteriorTo = 100;
  for (const auto& sequences : families) {
    const Alphabet alphabet = detectAlphabet(sequences);
    const ScoreModel model(sequences, SubstitutionMatrix::forAlphabet(alphabet),
                           GapCosts{10.0f, 1.0f, 10.0f, 1.0f});
    for (const LibraryWeights weights : {LibraryWeights::kPosterior, LibraryWeights::kAligned}) {
      for (const Consistency form : {Consistency::kProduct, Consistency::kMin}) {
        settings.weights = weights;
        settings.consistency = form;
        const std::vector<std::string> rows = libraryAlignment(sequences, model, settings, 1);
        EXPECT_EQ(rows, libraryAlignment(sequences, model, settings, 4));
        ASSERT_EQ(rows.size(), sequences.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
          EXPECT_EQ(rows[i].size(), rows[0].size());
          EXPECT_EQ(testing::withoutGaps(rows[i]), testing::withoutGaps(sequences[i]));
        }
      }
    }
  }
  // Beyond the posteriors' limits a family takes the library of identity weights, in the min
  // form, whatever form the posteriors would take.
  std::mt19937 rng(12);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  const std::string root = randomSequence(rng, 60, letters);
  std::vector<std::string> family;
  for (int i = 0; i < 9; ++i) {
    std::string s = root;
    for (char& c : s) {
      if (rng() % 2 == 0) c = letters[rng() % letters.size()];
    }
    family.push_back(s);
  }
  const ScoreModel familyModel(family, SubstitutionMatrix::blosum62(), GapCosts{10.0f, 1.0f, 10.0f, 1.0f});
  LibrarySettings identity = settings;
  identity.weights = LibraryWeights::kIdentity;
  identity.consistency = Consistency::kMin;
  const std::vector<std::string> plain = libraryAlignment(family, familyModel, identity, 1);
  ASSERT_FALSE(plain.empty());
  for (const int to : {8, 100}) {
    LibrarySettings limited = settings;
    limited.weights = LibraryWeights::kAligned;
    limited.consistency = Consistency::kProduct;
    limited.posteriorTo = to;
    if (to < 9) {
      EXPECT_EQ(libraryAlignment(family, familyModel, limited, 1), plain);
    } else {
      EXPECT_EQ(libraryAlignment(family, familyModel, limited, 1).size(), family.size());
    }
  }
  settings.weights = LibraryWeights::kPosterior;
  settings.consistency = Consistency::kProduct;
  const std::vector<std::string> same(4, "MKVLAAGIVW");
  const ScoreModel model(same, SubstitutionMatrix::blosum62(), GapCosts{});
  EXPECT_EQ(libraryAlignment(same, model, settings, 1), same);
}

}  // namespace
}  // namespace zorvi::profile
