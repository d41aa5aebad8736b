// The alignment stage's vector kernels against their scalar forms, exactly, on random rows: the
// 16-byte masks, the byte counts of a tile (at the edges of one-byte counters and of the row
// runs of the wide count, and on tiles narrower than a whole one) and the move guard's row pass.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "align/kernels/align_kernels.h"
#include "align/kernels/byte_masks.h"

namespace zorvi {
namespace {

#if ZORVI_SIMD && defined(__x86_64__)

// Rows over a few bytes, as alignments hold, with a rare byte outside them.
struct RandomRows {
  std::mt19937 gen;
  explicit RandomRows(unsigned seed) : gen(seed) {}

  std::string row(const std::string& alphabet, std::size_t width) {
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> rare(0, 200);
    std::string s(width, '-');
    for (char& ch : s) ch = rare(gen) == 0 ? static_cast<char>(0xff) : alphabet[pick(gen)];
    return s;
  }
  std::vector<std::string> rows(const std::string& alphabet, int count, std::size_t width) {
    std::vector<std::string> out;
    for (int r = 0; r < count; ++r) out.push_back(row(alphabet, width));
    return out;
  }
  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen);
  }
};

std::vector<const char*> pointers(const std::vector<std::string>& rows) {
  std::vector<const char*> p;
  for (const std::string& r : rows) p.push_back(r.data());
  return p;
}

const std::vector<std::string> kAlphabets = {"ACGT-", "-", "ACGTUNacgtn-", "ARNDCQEGHILKMFPSTWYV-"};

TEST(AlignKernels, ByteMasksEqualTheScalarMasks) {
  RandomRows random(5);
  for (int round = 0; round < 2000; ++round) {
    const std::string& alphabet = kAlphabets[round % kAlphabets.size()];
    const std::string a = random.row(alphabet, 16);
    // Half the time the second row is the first with a few bytes changed, so that matches occur.
    std::string b = round % 2 ? random.row(alphabet, 16) : a;
    if (round % 2 == 0) b[random.below(16)] = alphabet[random.below(alphabet.size())];
    ASSERT_EQ(dashMask16Sse2(a.data()), dashMask16Scalar(a.data())) << a;
    ASSERT_EQ(letterMatchMask16Sse2(a.data(), b.data()),
              letterMatchMask16Scalar(a.data(), b.data()))
        << a << " " << b;
  }
  // gapBits against a byte-by-byte reading, for every length up to 64.
  const std::string row = random.row("AC-", 64);
  for (std::size_t n = 0; n <= 64; ++n) {
    std::uint64_t want = 0;
    for (std::size_t k = 0; k < n; ++k) want |= static_cast<std::uint64_t>(row[k] == '-') << k;
    ASSERT_EQ(gapBits(row.data(), n), want) << n;
  }
}

TEST(AlignKernels, TileCountsEqualTheScalarCounts) {
  RandomRows random(11);
  // Rows: one, a few, and 255, where a one-byte count of a byte every row holds is at its top.
  for (const int rowCount : {1, 7, 64, 255}) {
    for (int round = 0; round < 12; ++round) {
      const std::string& alphabet = kAlphabets[round % kAlphabets.size()];
      const std::size_t width = kKindTile + random.below(40);
      const std::size_t from = random.below(width - kKindTile + 1);
      const auto rows = random.rows(alphabet, rowCount, width);
      const auto p = pointers(rows);
      // The first kinds of the alphabet, some possibly absent, at most kMaxKinds.
      const std::size_t kindCount = 1 + random.below(std::min(kMaxKinds, alphabet.size()));
      std::vector<std::uint8_t> kinds(alphabet.begin(), alphabet.begin() + kindCount);
      std::uint8_t scalar[kMaxKinds][kKindTile], vector[kMaxKinds][kKindTile];
      ASSERT_TRUE(countKindsScalar(p.data(), rowCount, from, kinds.data(), kindCount, scalar));
      ASSERT_TRUE(countKindsSse2(p.data(), rowCount, from, kinds.data(), kindCount, vector));
      for (std::size_t k = 0; k < kindCount; ++k) {
        for (std::size_t j = 0; j < kKindTile; ++j) {
          ASSERT_EQ(vector[k][j], scalar[k][j]) << rowCount << " rows, kind " << k << " col " << j;
        }
      }
    }
  }
  // Every row the same byte: each count is the number of rows.
  const std::vector<std::string> same(255, std::string(kKindTile, 'A'));
  const auto p = pointers(same);
  const std::uint8_t a = 'A';
  std::uint8_t counts[kMaxKinds][kKindTile];
  ASSERT_TRUE(countKindsSse2(p.data(), 255, 0, &a, 1, counts));
  EXPECT_EQ(counts[0][0], 255);
  EXPECT_EQ(counts[0][kKindTile - 1], 255);
}

TEST(AlignKernels, WideTileCountsEqualTheScalarCounts) {
  RandomRows random(17);
  // Rows across the runs of 255 of the wide count; tiles of 16 to 64 columns, whole or not.
  for (const int rowCount : {1, 254, 255, 256, 600}) {
    for (const std::size_t columns :
         {std::size_t{16}, std::size_t{17}, std::size_t{40}, std::size_t{63}, kKindTile}) {
      const std::string& alphabet = kAlphabets[(columns + rowCount) % kAlphabets.size()];
      const auto rows = random.rows(alphabet, rowCount, columns + 8);
      const auto p = pointers(rows);
      const std::size_t from = random.below(9);
      const std::size_t kindCount = std::min(kMaxKinds, alphabet.size());
      std::vector<std::uint8_t> kinds(alphabet.begin(), alphabet.begin() + kindCount);
      std::uint32_t scalar[kMaxKinds][kKindTile], vector[kMaxKinds][kKindTile];
      ASSERT_TRUE(
          countKindsWideScalar(p.data(), rowCount, from, columns, kinds.data(), kindCount, scalar));
      ASSERT_TRUE(
          countKindsWideSse2(p.data(), rowCount, from, columns, kinds.data(), kindCount, vector));
      for (std::size_t k = 0; k < kindCount; ++k) {
        for (std::size_t j = 0; j < columns; ++j) {
          ASSERT_EQ(vector[k][j], scalar[k][j])
              << rowCount << " rows, " << columns << " columns, kind " << k << " col " << j;
        }
      }
    }
  }
}

TEST(AlignKernels, CountsRefuseKindCountsOutsideTheirRange) {
  const std::string row(kKindTile, 'A');
  const char* p = row.data();
  const std::uint8_t kinds[kMaxKinds + 1] = {'A', 'C', 'G', 'T', 'U', 'N', '-', 'X', 'Y'};
  std::uint8_t narrow[kMaxKinds + 1][kKindTile];
  std::uint32_t wide[kMaxKinds + 1][kKindTile];
  for (const std::size_t n : {std::size_t{0}, kMaxKinds + 1}) {
    EXPECT_FALSE(countKindsScalar(&p, 1, 0, kinds, n, narrow)) << n;
    EXPECT_FALSE(countKindsSse2(&p, 1, 0, kinds, n, narrow)) << n;
    EXPECT_FALSE(countKindsWideScalar(&p, 1, 0, kKindTile, kinds, n, wide)) << n;
    EXPECT_FALSE(countKindsWideSse2(&p, 1, 0, kKindTile, kinds, n, wide)) << n;
  }
}

TEST(AlignKernels, RowScanEqualsTheScalarScan) {
  RandomRows random(23);
  for (int round = 0; round < 200; ++round) {
    const std::string& alphabet = kAlphabets[round % kAlphabets.size()];
    const std::size_t width = random.below(100);  // widths below, at and past 16-column steps
    const auto rows = random.rows(alphabet, 1 + static_cast<int>(random.below(4)), width);
    std::vector<std::uint8_t> onlyScalar(width, 1), onlyVector(width, 1);
    std::size_t gapsScalar = 3, dnaScalar = 5, gapsVector = 3, dnaVector = 5;
    for (const std::string& r : rows) {
      scanRowScalar(r.data(), width, onlyScalar.data(), gapsScalar, dnaScalar);
      scanRowSse2(r.data(), width, onlyVector.data(), gapsVector, dnaVector);
    }
    ASSERT_EQ(onlyVector, onlyScalar) << round;
    ASSERT_EQ(gapsVector, gapsScalar) << round;
    ASSERT_EQ(dnaVector, dnaScalar) << round;
  }
}

#else

TEST(AlignKernels, ScalarBuild) { GTEST_SKIP() << "a build without vector kernels"; }

#endif

// The table holds a kernel for each job in every build.
TEST(AlignKernels, TableHoldsEveryKernel) {
  const AlignKernels& k = alignKernels();
  EXPECT_NE(k.countKinds, nullptr);
  EXPECT_NE(k.countKindsWide, nullptr);
  EXPECT_NE(k.scanRow, nullptr);
}

}  // namespace
}  // namespace zorvi
