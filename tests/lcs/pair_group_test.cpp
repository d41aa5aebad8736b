// The vector forms of the LCS fill against the word-by-word form and the plain twin.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lcs/bit_columns.h"
#include "lcs/lcs_kernels.h"
#include "lcs/pair_group.h"
#include "reference/lcs_reference.h"
#include "run/cpu_features.h"
#include "run/thread_pool.h"

namespace zorvi {
namespace {

// A random string over `alphabet` of `n` letters.
std::string over(std::mt19937_64& random, const std::string& alphabet, std::size_t n) {
  std::string s(n, ' ');
  for (char& c : s) c = alphabet[random() % alphabet.size()];
  return s;
}

// `a` with about one letter in `every` replaced, dropped or doubled.
std::string mutated(std::mt19937_64& random, const std::string& a, const std::string& alphabet,
                    int every) {
  std::string out;
  for (char c : a) {
    const auto r = random() % (3 * every);
    if (r == 0) continue;
    out.push_back(r == 1 ? alphabet[random() % alphabet.size()] : c);
    if (r == 2) out.push_back(c);
  }
  return out;
}

// One case: a row string and the column strings of one group.
struct GroupCase {
  std::string rows;
  std::vector<std::string> columns;
};

std::vector<GroupCase> groupCases() {
  std::vector<GroupCase> cases = {
      {"A", {""}},
      {"ACGT", {"ACGT", "", "TTTT", "GATTACA"}},
      {"A-C", {"AC", "-", "", "A-C"}},  // a '-' of the other string matches an inserted gap
      {std::string(64, 'A'), {std::string(65, 'A'), std::string(63, 'A'), "A"}},
      {std::string(257, 'C'), {"C", std::string(300, 'C'), std::string(256, 'G')}},
  };
  std::mt19937_64 random(1207);
  const std::vector<std::string> alphabets = {"ACGT", "AB", "ACDEFGHIKLMNPQRSTVWY", "ACGT-"};
  for (int round = 0; round < 60; ++round) {
    const std::string& alphabet = alphabets[round % alphabets.size()];
    // Row strings from one word to many, with and without a remainder of fewer than 4 words.
    const std::size_t n = 1 + random() % (round % 6 == 0 ? 1500 : 400);
    GroupCase c{over(random, alphabet, n), {}};
    const std::size_t lanes = 1 + round % kGroupLanes;
    for (std::size_t q = 0; q < lanes; ++q) {
      const auto kind = random() % 4;
      c.columns.push_back(kind == 0   ? over(random, alphabet, random() % (2 * n + 1))
                          : kind == 1 ? mutated(random, c.rows, alphabet, 8)
                          : kind == 2 ? std::string()
                                      : mutated(random, c.rows, alphabet, 40));
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

// Four words of a column at a time give the vectors of one word at a time, for V_0 and for a
// given start, for every count of used words (remainders of 0 to 3 words past a multiple of 4;
// up to 20 words every count in turn) and for carries that run through many all-ones words.
TEST(ColumnFill, VectorFormGivesTheWordByWordVectors) {
#if !(ZORVI_SIMD && defined(__x86_64__))
  GTEST_SKIP() << "a build without vector kernels";
#else
  if (!cpuFeatures().avx2) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937_64 random(4242);
  std::vector<std::pair<std::string, std::string> > pairs = {
      {std::string(700, 'A'), std::string(40, 'A')},  // carries through every word
      {std::string(513, 'A') + "C", "CA" + std::string(30, 'A')},
      {"ACGT", "T"}};
  for (int round = 0; round < 40; ++round) {
    const std::string alphabet = round % 2 ? "ACGT" : "AB";
    const std::string a = over(random, alphabet, 1 + random() % 1200);
    pairs.emplace_back(
        a, round % 3 ? mutated(random, a, alphabet, 5) : over(random, alphabet, 1 + random() % 80));
  }
  RowMasks masks;
  for (const auto& [a, b] : pairs) {
    masks.buildFor(a);
    const std::size_t words = masks.words;
    std::vector<std::uint64_t> start(words);
    for (auto& w : start) w = random() | random();
    std::vector<std::size_t> counts = {
        words, words - std::min<std::size_t>(words - 1, 1 + random() % 7), std::size_t{1}};
    if (words <= 20) {
      counts.clear();
      for (std::size_t used = 1; used <= words; ++used) counts.push_back(used);
    }
    for (std::size_t used : counts) {
      for (const std::uint64_t* before : {static_cast<const std::uint64_t*>(nullptr),
                                          static_cast<const std::uint64_t*>(start.data())}) {
        std::vector<std::uint64_t> want(b.size() * words, 7);
        std::vector<std::uint64_t> got(b.size() * words, 7);
        fillColumnsScalar(masks, used, b, 0, b.size(), before, want.data());
        fillColumnsVector(masks, used, b, 0, b.size(), before, got.data());
        ASSERT_EQ(got, want) << a.size() << " rows, " << b.size() << " columns, " << used
                             << " words used, " << (before ? "given start" : "from V_0");
        // A later range of columns from the vector before it, as the blocks are computed again.
        if (b.size() > 2) {
          std::vector<std::uint64_t> part(b.size() * words, 7);
          fillColumnsVector(masks, used, b, 1, b.size(), want.data(), part.data());
          ASSERT_TRUE(std::equal(part.begin(), part.begin() + (b.size() - 1) * words,
                                 want.begin() + words));
        }
      }
    }
  }
#endif
}

// Every lane of a group leaves what one pair at a time leaves, and that is the plain twin's LCS,
// with whole tables and with blocks of columns (budget 0 forces blocks on every group).
TEST(GroupLcs, EveryLaneMatchesThePairAndTheReference) {
  if (!lcsKernels().groupFill) GTEST_SKIP() << "no AVX2 on this processor";
  RowMasks masks;
  PairScratch pairScratch;
  GroupScratch scratch;
  for (const GroupCase& c : groupCases()) {
    masks.buildFor(c.rows);
    std::vector<std::string> want(c.columns.size());
    for (std::size_t q = 0; q < c.columns.size(); ++q) {
      pairLcs(masks, c.columns[q], SIZE_MAX, pairScratch, want[q]);
      ASSERT_EQ(want[q], testing::referencePairwise(c.rows, c.columns[q]).lcs);
    }
    for (std::size_t budget : {std::size_t{0}, std::size_t{4096}, SIZE_MAX}) {
      std::vector<std::string> got(c.columns.size(), "stale");
      std::array<const std::string*, kGroupLanes> strings{};
      std::array<std::string*, kGroupLanes> out{};
      for (std::size_t q = 0; q < c.columns.size(); ++q) {
        strings[q] = &c.columns[q];
        out[q] = &got[q];
      }
      groupLcs(masks, strings.data(), c.columns.size(), budget, scratch, out.data());
      for (std::size_t q = 0; q < c.columns.size(); ++q) {
        ASSERT_EQ(got[q], want[q])
            << "lane " << q << " of " << c.columns.size() << ", budget " << budget << "\n  rows '"
            << c.rows << "'\n  cols '" << c.columns[q] << "'";
      }
    }
  }
}

// Groups of one pass on 1, 2 and 3 threads share the masks and keep their own scratch.
TEST(GroupLcs, GroupsOnThreadsMatchOnePairAtATime) {
  if (!lcsKernels().groupFill) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937_64 random(77);
  const std::string rows = over(random, "ACGT", 900);
  std::vector<std::string> columns;
  for (int k = 0; k < 11; ++k) columns.push_back(mutated(random, rows, "ACGT", 6));
  RowMasks masks;
  masks.buildFor(rows);
  std::vector<std::string> want(columns.size());
  PairScratch pairScratch;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    pairLcs(masks, columns[k], SIZE_MAX, pairScratch, want[k]);
  }
  for (int threads : {1, 2, 3}) {
    ThreadPool pool(threads);
    std::vector<GroupScratch> scratch(static_cast<std::size_t>(pool.threads()));
    std::vector<std::string> got(columns.size());
    const std::size_t groups = (columns.size() + kGroupLanes - 1) / kGroupLanes;
    pool.run(groups, [&](std::size_t g, int thread) {
      std::array<const std::string*, kGroupLanes> strings{};
      std::array<std::string*, kGroupLanes> out{};
      const std::size_t count = std::min(kGroupLanes, columns.size() - g * kGroupLanes);
      for (std::size_t q = 0; q < count; ++q) {
        strings[q] = &columns[g * kGroupLanes + q];
        out[q] = &got[g * kGroupLanes + q];
      }
      groupLcs(masks, strings.data(), count, 1 << 16, scratch[thread], out.data());
    });
    EXPECT_EQ(got, want) << threads << " threads";
  }
}

// The lanes of a pass: groups only when their rounds over the threads cost less.
TEST(GroupLcs, LanesFollowTheRoundsOfTheThreads) {
  struct Case {
    std::size_t pairs, threads, lanes;
  };
  for (const Case& c : std::vector<Case>{{1, 1, 1},
                                         {1, 15, 1},
                                         {2, 1, 4},
                                         {3, 1, 4},
                                         {15, 15, 1},
                                         {16, 15, 4},
                                         {31, 15, 4},
                                         {49, 15, 4},
                                         {8, 2, 4},
                                         {0, 4, 4}}) {
    EXPECT_EQ(groupLanesFor(c.pairs, c.threads), c.lanes)
        << c.pairs << " pairs on " << c.threads << " threads";
  }
}

}  // namespace
}  // namespace zorvi
