// The LCS of one pair from a band of its table, with the proof that it is the whole table's
// (lcs/band_lcs.h).

#include "lcs/band_lcs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "lcs/lcs_kernels.h"

namespace zorvi {

Band Band::around(std::size_t n, std::size_t m, std::size_t extra) {
  Band band;
  const auto offset = static_cast<std::int64_t>(m) - static_cast<std::int64_t>(n);
  band.words = (n + 63) / 64;
  band.lo = std::min<std::int64_t>(0, offset) - static_cast<std::int64_t>(extra);
  band.hi = std::max<std::int64_t>(0, offset) + static_cast<std::int64_t>(extra);
  // Rows j - hi - 1 to j - lo - 1 of column j span at most (hi - lo) / 64 + 2 words.
  band.width =
      std::min<std::size_t>(band.words, static_cast<std::size_t>(band.hi - band.lo) / 64 + 2);
  band.stride = band.width + 1;
  return band;
}

std::int64_t gapsOutside(const Band& band, std::int64_t x, std::int64_t y) {
  // A path to (x, y) through offset d needs |d| gaps to reach it and |delta - d| more to end
  // at offset delta; the least over d > hi and over d < lo.
  const std::int64_t delta = y - x;
  const auto through = [delta](std::int64_t d) { return std::abs(d) + std::abs(delta - d); };
  const std::int64_t above =
      std::max<std::int64_t>(0, delta) > band.hi ? std::abs(delta) : through(band.hi + 1);
  const std::int64_t below =
      std::min<std::int64_t>(0, delta) < band.lo ? std::abs(delta) : through(band.lo - 1);
  return std::min(above, below);
}

void fillBandScalar(const RowMasks& masks, const Band& band, const std::string& B, std::size_t from,
                    std::size_t to, std::size_t top, const std::uint64_t* before,
                    std::uint64_t* out) {
  const std::uint64_t* previous = before;
  std::size_t previousFirst = band.first(from);
  for (std::size_t j = from; j < to; ++j) {
    const std::size_t first = band.first(j + 1);
    const std::uint64_t* match = masks.match(B[j]) + first;
    std::uint64_t* current = out + (j - from) * band.stride;
    const std::size_t used = top > first ? std::min(band.width, top - first) : 0;
    // Words below the band match nothing from here on, so they carry nothing into it; a word
    // that enters the band at its top has never matched, so it is still all ones.
    stepWords(previous ? previous + (first - previousFirst) : nullptr, match, current, 0, used);
    current[band.width] = ~std::uint64_t{0};
    previous = current;
    previousFirst = first;
  }
}

void fillBand(const RowMasks& masks, const Band& band, const std::string& B, std::size_t from,
              std::size_t to, std::size_t top, const std::uint64_t* before, std::uint64_t* out) {
  lcsKernels().fillBand(masks, band, B, from, to, top, before, out);
}

namespace {

// The zero bits among the real rows of word w of a column: M rises by one at each of them.
std::int64_t rises(const Band& band, std::size_t n, std::size_t w, std::uint64_t v) {
  std::uint64_t real = ~std::uint64_t{0};
  if (w + 1 == band.words && n % 64 != 0) real = (std::uint64_t{1} << (n % 64)) - 1;
  return std::popcount(~v & real);
}

// The band's columns as the traceback reads them: all of them kept, or one block of about
// sqrt(m) columns at a time, computed again from its checkpoint when the traceback enters it.
class BandColumns {
 public:
  BandColumns(const RowMasks& masks, const std::string& B, const Band& band,
              std::size_t budgetBytes, PairScratch& scratch)
      : masks_(masks), B_(B), band_(band), m_(B.size()) {
    whole_ = m_ * band.stride * sizeof(std::uint64_t) <= budgetBytes;
    k_ = whole_ ? std::max<std::size_t>(1, m_)
                : std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(double(m_))));
    blocks_ = (m_ + k_ - 1) / k_;
    if (scratch.columns.size() < k_ * band.stride) scratch.columns.resize(k_ * band.stride);
    block_ = scratch.columns.data();
    if (!whole_) {
      if (scratch.checkpoints.size() < blocks_ * band.stride) {
        scratch.checkpoints.resize(blocks_ * band.stride);
      }
      checkpoints_ = scratch.checkpoints.data();
    }
  }

  // Fills every column once and returns M(n, m) of the band's table: the rises of the words
  // that leave the band, counted as they leave, and those of the last column.
  std::int64_t fillAll() {
    const std::size_t n = masks_.rows.size();
    std::int64_t total = 0;
    const std::uint64_t* before = nullptr;
    for (std::size_t b = 0; b < blocks_; ++b) {
      const std::size_t from = b * k_;
      const std::size_t to = std::min(m_, from + k_);
      fillBand(masks_, band_, B_, from, to, band_.words, before, block_);
      for (std::size_t j = from + 1; j <= to; ++j) {
        const std::size_t left = band_.first(j - 1);
        if (band_.first(j) == left) continue;
        const std::uint64_t* column =
            j - 1 == from ? before : block_ + (j - 2 - from) * band_.stride;
        if (column != nullptr) total += rises(band_, n, left, column[0]);
      }
      const std::uint64_t* last = block_ + (to - 1 - from) * band_.stride;
      if (!whole_ && b + 1 < blocks_) {
        std::copy(last, last + band_.stride, checkpoints_ + (b + 1) * band_.stride);
        before = checkpoints_ + (b + 1) * band_.stride;
      }
      if (to == m_) {
        for (std::size_t w = 0; w < band_.width; ++w) {
          total += rises(band_, n, band_.first(m_) + w, last[w]);
        }
      }
    }
    loadedFrom_ = (blocks_ - 1) * k_;  // the last block was filled whole and is still in place
    return total;
  }

  // Bit i - 1 of V_j into `bit`, or false when row i - 1 lies outside the band's words there.
  bool bit(std::size_t i, std::size_t j, bool& bit) {
    const std::size_t w = (i - 1) / 64;
    const std::size_t first = band_.first(j);
    if (w < first || w >= first + band_.width) return false;
    if (j - 1 < loadedFrom_) {
      // The traceback only moves to earlier columns: the block before is the next one.
      const std::size_t b = (j - 1) / k_;
      loadedFrom_ = b * k_;
      const std::uint64_t* before = b == 0 ? nullptr : checkpoints_ + b * band_.stride;
      fillBand(masks_, band_, B_, loadedFrom_, std::min(m_, loadedFrom_ + k_), w + 1, before,
               block_);
    }
    bit = (block_[(j - 1 - loadedFrom_) * band_.stride + (w - first)] >> ((i - 1) % 64)) & 1;
    return true;
  }

 private:
  const RowMasks& masks_;
  const std::string& B_;
  const Band& band_;
  std::size_t m_;
  bool whole_ = true;
  std::size_t k_ = 1;
  std::size_t blocks_ = 0;
  std::size_t loadedFrom_ = 0;  // the first column index of the block in place
  std::uint64_t* block_ = nullptr;
  std::uint64_t* checkpoints_ = nullptr;
};

}  // namespace

bool bandLcs(const RowMasks& masks, const std::string& B, const Band& band, std::size_t budgetBytes,
             PairScratch& scratch, std::string& lcs) {
  const std::string& A = masks.rows;
  const std::size_t n = A.size();
  const std::size_t m = B.size();
  lcs.clear();
  if (n == 0 || m == 0) return false;
  BandColumns columns(masks, B, band, budgetBytes, scratch);
  const std::int64_t total = columns.fillAll();
  const auto gaps = [&](std::size_t x, std::size_t y) {
    return static_cast<std::int64_t>(x + y) -
           gapsOutside(band, static_cast<std::int64_t>(x), static_cast<std::int64_t>(y));
  };
  // Every path that leaves the band has fewer matches than the band's best: then the band's
  // M(n, m) is the whole table's, and so is M on the band's path (its prefix and its suffix
  // are both at their best). The whole table's traceback could only differ at a cell (i, j)
  // of that path where the band gives up row i - 1 (goes to j - 1) but the whole table keeps
  // it: M(i - 1, j) = M(i, j) through a path leaving the band. That path, one step down to
  // (i, j) and the band's own path on from there would end at (n, m) with the band's matches
  // and outside the band, which the test excludes; so the paths agree step for step.
  if (gaps(n, m) >= 2 * total) return false;

  lcs.reserve(std::min(n, m) + 1);
  std::size_t i = n;
  std::size_t j = m;
  while (i > 0 && j > 0) {
    if (A[i - 1] == B[j - 1]) {
      const auto offset = static_cast<std::int64_t>(j) - static_cast<std::int64_t>(i);
      if (offset >= band.lo && offset <= band.hi) {
        // A run of matches on a diagonal of the band, whose cells all lie within its words:
        // the path takes them one after the other without reading the vectors.
        do {
          lcs.push_back(A[--i]);
          --j;
        } while (i > 0 && j > 0 && A[i - 1] == B[j - 1]);
        continue;
      }
    }
    // The path may run out of the band's words, where the band knows nothing.
    bool keeps = false;
    if (!columns.bit(i, j, keeps)) return false;
    if (A[i - 1] == B[j - 1]) {
      lcs.push_back(A[--i]);
      --j;
    } else if (keeps) {
      if (A[--i] == '-') lcs.push_back('-');
    } else {
      if (B[--j] == '-') lcs.push_back('-');
    }
  }
  // Along the first row or the first column: a '-' opposite an inserted gap counts as matched.
  while (j > 0) {
    if (B[--j] == '-') lcs.push_back('-');
  }
  while (i > 0) {
    if (A[--i] == '-') lcs.push_back('-');
  }
  std::reverse(lcs.begin(), lcs.end());
  return true;
}

std::size_t bandExtraEstimate(const RowMasks& masks, const std::string& B) {
  const std::size_t n = masks.rows.size();
  const std::size_t m = B.size();
  // An eighth of the shorter string, 64 to 1024 bytes: the sample costs a small part of a band.
  const std::size_t s =
      std::min({n, m, std::max<std::size_t>(64, std::min(n, m) / 8), std::size_t{1024}});
  if (s == 0) return 0;
  // The LCS length of the first s bytes of both strings, from the row masks' first words.
  const std::size_t words = (s + 63) / 64;
  std::uint64_t v[16];
  std::fill(v, v + words, ~std::uint64_t{0});
  // Rows past s in the last word match too, but carries only move towards higher rows, so they
  // change nothing below s; the count below leaves them out.
  const std::uint64_t real = s % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (s % 64)) - 1;
  for (std::size_t j = 0; j < s; ++j) stepWords(v, masks.match(B[j]), v, 0, words);
  std::size_t common = 0;
  for (std::size_t w = 0; w < words; ++w) {
    common += std::popcount(~v[w] & (w + 1 == words ? real : ~std::uint64_t{0}));
  }
  // Gaps per byte in the sample, over both whole strings, with a tenth to spare; the band needs
  // about half of those beyond the difference of the lengths. A band too narrow is widened
  // (pairLcs).
  const double perByte = double(s - common) / double(s);
  const double gaps = 1.1 * perByte * double(n + m);
  const double beyond = gaps - std::abs(double(m) - double(n));
  return static_cast<std::size_t>(std::max(0.0, beyond / 2)) + 32;
}

}  // namespace zorvi
