#include "align/move_guard.h"

#include <algorithm>
#include <array>

#include "align/column_gaps.h"
#include "align/kernels/align_kernels.h"
#include "align/substitution.h"
#include "run/run_state.h"

namespace zorvi {

namespace {

// Bytes fall into residue classes: bytes that score alike against every byte under both
// matrices (the unknown residues) share a class, so that a column needs one count per class,
// not one per byte, whichever matrix the alignment's letters call for. The gap is the last.
struct ResidueClasses {
  std::array<std::uint8_t, 256> classOf{};
  int gap = 0;
  std::vector<int> protein, dna;  // (gap + 1) x (gap + 1) scores under each matrix
};

ResidueClasses buildClasses() {
  const SubstitutionMatrix blosum = SubstitutionMatrix::blosum62();
  const SubstitutionMatrix bases = SubstitutionMatrix::dna();
  auto alike = [](const SubstitutionMatrix& m, int a, int b) {
    for (int x = 0; x < 256; ++x) {
      const auto ca = static_cast<char>(a), cb = static_cast<char>(b), cx = static_cast<char>(x);
      if (x != '-' && m(ca, cx) != m(cb, cx)) return false;
    }
    return true;
  };
  auto sameClass = [&](int a, int b) { return alike(blosum, a, b) && alike(bases, a, b); };
  ResidueClasses f;
  std::vector<int> representative;  // one byte of each letter class
  for (int b = 0; b < 256; ++b) {
    if (b == '-') continue;
    std::size_t k = 0;
    while (k < representative.size() && !sameClass(representative[k], b)) ++k;
    if (k == representative.size()) representative.push_back(b);
    f.classOf[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(k);
  }
  f.gap = static_cast<int>(representative.size());
  f.classOf['-'] = static_cast<std::uint8_t>(f.gap);
  const int n = f.gap + 1;
  auto table = [&](const SubstitutionMatrix& m) {
    std::vector<int> t(static_cast<std::size_t>(n * n), 0);
    for (int a = 0; a < n; ++a) {
      for (int b = 0; b < n; ++b) {
        int value = 0;  // two gaps
        if (a != f.gap && b != f.gap) {
          value = m(static_cast<char>(representative[a]), static_cast<char>(representative[b]));
        } else if (a != f.gap || b != f.gap) {
          value = kGuardGapCost;
        }
        t[static_cast<std::size_t>(a * n + b)] = value;
      }
    }
    return t;
  };
  f.protein = table(blosum);
  f.dna = table(bases);
  return f;
}

// Built once per process.
const ResidueClasses& residueClasses() {
  static const ResidueClasses classes = buildClasses();
  return classes;
}

}  // namespace

// A column is tallied only when a candidate move first touches it: most columns are never
// touched in a call. One pass over the rows still finds the columns that are gaps throughout
// (they go at the next removal whether touched or not) and the counts that tell the alphabet.
MoveGuard::MoveGuard() {
  const RunState& s = state();
  const ResidueClasses& classes = residueClasses();
  classOf_ = classes.classOf.data();
  gap_ = classes.gap;
  stride_ = static_cast<std::size_t>(gap_) + 1;
  rows_ = s.TOTAL;
  const std::size_t width = rows_ > 0 ? s.aChromo[0].size() : 0;
  counts_.assign(width * stride_, 0);
  pairSums_.assign(width * stride_, 0);
  tallied_.assign(width, 0);
  gapsOnly_.assign(width, 1);
  std::size_t gaps = 0, dnaLetters = 0;
  const ScanRowKernel scanRow = alignKernels().scanRow;
  for (int r = 0; r < rows_; ++r) {
    scanRow(s.aChromo[r].data(), width, gapsOnly_.data(), gaps, dnaLetters);
  }
  for (const std::uint8_t only : gapsOnly_) allGap_ += only;
  const std::size_t letters = width * static_cast<std::size_t>(rows_) - gaps;
  score_ = alphabetOf(letters, dnaLetters) == Alphabet::kDna ? classes.dna.data()
                                                             : classes.protein.data();
}

void MoveGuard::tally(std::int64_t c, const ColumnGaps* mirror) {
  const auto at = static_cast<std::size_t>(c);
  if (tallied_[at] != 0) return;
  tallied_[at] = 1;
  std::int32_t* n = &counts_[at * stride_];
  if (mirror != nullptr) {
    const auto* column = reinterpret_cast<const unsigned char*>(mirror->columnBytes(c));
    for (int r = 0; r < rows_; ++r) ++n[classOf_[column[r]]];
  } else {
    const std::vector<std::string>& rows = state().aChromo;
    for (int r = 0; r < rows_; ++r) ++n[classOf_[static_cast<unsigned char>(rows[r][at])]];
  }
  std::int64_t* sum = &pairSums_[at * stride_];
  for (std::size_t x = 0; x < stride_; ++x) {
    const int* row = score_ + x * stride_;
    std::int64_t total = 0;
    for (std::size_t y = 0; y < stride_; ++y) total += std::int64_t{n[y]} * row[y];
    sum[x] = total;
  }
}

// What one row's character in column c changing from class `from` to class `to` does to the
// score: its pairs with every other row, sum_y n_y (s(to, y) - s(from, y)), less the pair of
// the row with itself, which the counts hold as `from`. The column's sums over its counts give
// that without a pass over the classes.
std::int64_t MoveGuard::change(std::int64_t c, int from, int to, const ColumnGaps* mirror) {
  tally(c, mirror);
  const std::int64_t* sum = &pairSums_[static_cast<std::size_t>(c) * stride_];
  const int* now = score_ + static_cast<std::size_t>(from) * stride_;
  const int* then = score_ + static_cast<std::size_t>(to) * stride_;
  return sum[to] - sum[from] - (then[from] - now[from]);
}

// Only tallied columns change.
void MoveGuard::move(std::int64_t c, int from, int to) {
  const auto at = static_cast<std::size_t>(c);
  std::int32_t* n = &counts_[at * stride_];
  allGap_ -= gapsOnly_[at];
  --n[from];
  ++n[to];
  std::int64_t* sum = &pairSums_[at * stride_];
  const auto gained = static_cast<std::size_t>(to);
  const auto lost = static_cast<std::size_t>(from);
  for (std::size_t x = 0; x < stride_; ++x) {
    sum[x] += score_[x * stride_ + gained] - score_[x * stride_ + lost];
  }
  gapsOnly_[at] = n[gap_] == rows_;
  allGap_ += gapsOnly_[at];
}

namespace {

// The column-major copy of a live gap tally when it keeps one, else none.
const ColumnGaps* mirrorOf(const ColumnGaps* gaps) {
  return gaps != nullptr && gaps->mirrored() ? gaps : nullptr;
}

}  // namespace

template <typename Bytes>
bool MoveGuard::keepsShiftOf(const Bytes& byteAt, std::int64_t c, int len, int shift,
                             const ColumnGaps* mirror) {
  auto after = [&](int j) { return j + shift < len ? int{classOf_[byteAt(j + shift)]} : gap_; };
  std::int64_t delta = 0;
  for (int j = 0; j < len; ++j) {
    const int before = classOf_[byteAt(j)];
    if (before != after(j)) delta += change(c + j, before, after(j), mirror);
  }
  if (delta < 0) return false;
  for (int j = 0; j < len; ++j) {
    const int before = classOf_[byteAt(j)];
    if (before != after(j)) move(c + j, before, after(j));
  }
  return true;
}

bool MoveGuard::keepsShift(int row, std::int64_t c, int len, int shift, const ColumnGaps* gaps) {
  if (const ColumnGaps* mirror = mirrorOf(gaps)) {
    const auto byteAt = [&](int j) { return static_cast<unsigned char>(mirror->at(row, c + j)); };
    return keepsShiftOf(byteAt, c, len, shift, mirror);
  }
  const auto* text = reinterpret_cast<const unsigned char*>(state().aChromo[row].data()) + c;
  return keepsShiftOf([text](int j) { return text[j]; }, c, len, shift, nullptr);
}

bool MoveGuard::keepsStep(int row, std::int64_t from, std::int64_t to, const ColumnGaps* gaps) {
  const ColumnGaps* mirror = mirrorOf(gaps);
  const auto byteAt = [&](std::int64_t c) {
    return static_cast<unsigned char>(mirror ? mirror->at(row, c)
                                             : state().aChromo[row][static_cast<std::size_t>(c)]);
  };
  const int letter = classOf_[byteAt(from)];
  const int there = classOf_[byteAt(to)];
  if (change(from, letter, there, mirror) + change(to, there, letter, mirror) < 0) return false;
  move(from, letter, there);
  move(to, there, letter);
  return true;
}

void MoveGuard::dropAllGapColumns() {
  if (allGap_ == 0) return;
  std::size_t write = 0;
  for (std::size_t c = 0; c < tallied_.size(); ++c) {
    if (gapsOnly_[c] != 0) continue;
    if (write != c) {
      std::copy_n(&counts_[c * stride_], stride_, &counts_[write * stride_]);
      std::copy_n(&pairSums_[c * stride_], stride_, &pairSums_[write * stride_]);
      tallied_[write] = tallied_[c];
      gapsOnly_[write] = 0;
    }
    ++write;
  }
  counts_.resize(write * stride_);
  pairSums_.resize(write * stride_);
  tallied_.resize(write);
  gapsOnly_.resize(write);
  allGap_ = 0;
}

void MoveGuard::columnStores(std::vector<ColumnStore>& out) {
  out.push_back({reinterpret_cast<char*>(counts_.data()), stride_ * sizeof counts_[0]});
  out.push_back({reinterpret_cast<char*>(pairSums_.data()), stride_ * sizeof pairSums_[0]});
  out.push_back({reinterpret_cast<char*>(tallied_.data()), sizeof tallied_[0]});
  out.push_back({reinterpret_cast<char*>(gapsOnly_.data()), sizeof gapsOnly_[0]});
}

void MoveGuard::forgetColumns(std::span<const std::size_t> doomed) {
  for (const std::size_t c : doomed) allGap_ -= gapsOnly_[c];
}

void MoveGuard::cutColumns(std::size_t width) {
  counts_.resize(width * stride_);
  pairSums_.resize(width * stride_);
  tallied_.resize(width);
  gapsOnly_.resize(width);
}

std::int64_t MoveGuard::score() {
  std::int64_t total = 0;
  for (std::size_t c = 0; c < tallied_.size(); ++c) {
    tally(static_cast<std::int64_t>(c), nullptr);
    const std::int32_t* n = &counts_[c * stride_];
    for (std::size_t x = 0; x < stride_; ++x) {
      const std::int64_t nx = n[x];
      total += nx * (nx - 1) / 2 * score_[x * stride_ + x];
      for (std::size_t y = x + 1; y < stride_; ++y) total += nx * n[y] * score_[x * stride_ + y];
    }
  }
  return total;
}

std::optional<MoveGuard> guardForMode() {
  if (!state().accurate) return std::nullopt;
  return std::optional<MoveGuard>(std::in_place);
}

}  // namespace zorvi
