#include "align/move_guard.h"

#include <array>

#include "align/substitution.h"
#include "run/run_state.h"

namespace zorvi {

namespace {

// A matrix folded onto residue classes: bytes whose scores against every byte are the same
// (the unknown residues, T and U in DNA) share a class, so that a column needs one count per
// class, not one per byte. The gap is the last class.
struct ClassScores {
  std::array<std::uint8_t, 256> classOf{};
  int gap = 0;
  std::vector<int> score;  // (gap + 1) x (gap + 1)
};

ClassScores foldMatrix(const SubstitutionMatrix& m) {
  ClassScores f;
  std::vector<int> representative;  // one byte of each letter class
  auto sameScores = [&m](int a, int b) {
    for (int x = 0; x < 256; ++x) {
      if (x != '-' && m(static_cast<char>(a), static_cast<char>(x)) !=
                          m(static_cast<char>(b), static_cast<char>(x))) {
        return false;
      }
    }
    return true;
  };
  for (int b = 0; b < 256; ++b) {
    if (b == '-') continue;
    std::size_t k = 0;
    while (k < representative.size() && !sameScores(representative[k], b)) ++k;
    if (k == representative.size()) representative.push_back(b);
    f.classOf[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(k);
  }
  f.gap = static_cast<int>(representative.size());
  f.classOf['-'] = static_cast<std::uint8_t>(f.gap);
  const int n = f.gap + 1;
  f.score.assign(static_cast<std::size_t>(n * n), 0);
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      int value = 0;
      if (a == f.gap && b == f.gap) {
        value = 0;
      } else if (a == f.gap || b == f.gap) {
        value = kGuardGapCost;
      } else {
        value = m(static_cast<char>(representative[a]), static_cast<char>(representative[b]));
      }
      f.score[static_cast<std::size_t>(a * n + b)] = value;
    }
  }
  return f;
}

// Folded once per process and alphabet.
const ClassScores& classScores(Alphabet alphabet) {
  static const ClassScores protein = foldMatrix(SubstitutionMatrix::blosum62());
  static const ClassScores dna = foldMatrix(SubstitutionMatrix::dna());
  return alphabet == Alphabet::kDna ? dna : protein;
}

}  // namespace

MoveGuard::MoveGuard() {
  const RunState& s = state();
  const ClassScores& scores = classScores(detectAlphabet(s.seq));
  classOf_ = scores.classOf.data();
  score_ = scores.score.data();
  gap_ = scores.gap;
  stride_ = static_cast<std::size_t>(gap_) + 1;
  rows_ = s.TOTAL;
  const std::size_t width = rows_ > 0 ? s.aChromo[0].size() : 0;
  counts_.assign(width * stride_, 0);
  for (int r = 0; r < rows_; ++r) {
    const auto* text = reinterpret_cast<const unsigned char*>(s.aChromo[r].data());
    std::int32_t* column = counts_.data();
    for (std::size_t c = 0; c < width; ++c, column += stride_) ++column[classOf_[text[c]]];
  }
  for (std::size_t c = 0; c < width; ++c) allGap_ += counts_[c * stride_ + gap_] == rows_;
}

// What one row's character in column c changing from class `from` to class `to` does to the
// score: its pairs with every other row. The counts hold the row itself as `from`.
std::int64_t MoveGuard::change(std::int64_t c, int from, int to) const {
  const std::int32_t* n = &counts_[static_cast<std::size_t>(c) * stride_];
  const int* now = score_ + static_cast<std::size_t>(from) * stride_;
  const int* then = score_ + static_cast<std::size_t>(to) * stride_;
  std::int64_t delta = 0;
  for (std::size_t y = 0; y < stride_; ++y) delta += std::int64_t{n[y]} * (then[y] - now[y]);
  return delta - (then[from] - now[from]);
}

void MoveGuard::move(std::int64_t c, int from, int to) {
  std::int32_t* n = &counts_[static_cast<std::size_t>(c) * stride_];
  if (n[gap_] == rows_) --allGap_;
  --n[from];
  ++n[to];
  if (n[gap_] == rows_) ++allGap_;
}

bool MoveGuard::keepsShift(int row, std::int64_t c, int len, int shift) {
  const auto* text = reinterpret_cast<const unsigned char*>(state().aChromo[row].data()) + c;
  auto after = [&](int j) { return j + shift < len ? int{classOf_[text[j + shift]]} : gap_; };
  std::int64_t delta = 0;
  for (int j = 0; j < len; ++j) {
    const int before = classOf_[text[j]];
    if (before != after(j)) delta += change(c + j, before, after(j));
  }
  if (delta < 0) return false;
  for (int j = 0; j < len; ++j) {
    const int before = classOf_[text[j]];
    if (before != after(j)) move(c + j, before, after(j));
  }
  return true;
}

bool MoveGuard::keepsStep(int row, std::int64_t from, std::int64_t to) {
  const std::string& text = state().aChromo[row];
  const int letter = classOf_[static_cast<unsigned char>(text[from])];
  const int there = classOf_[static_cast<unsigned char>(text[to])];
  if (change(from, letter, there) + change(to, there, letter) < 0) return false;
  move(from, letter, there);
  move(to, there, letter);
  return true;
}

void MoveGuard::dropAllGapColumns() {
  if (allGap_ == 0) return;
  std::size_t write = 0;
  const std::size_t columns = counts_.size() / stride_;
  for (std::size_t c = 0; c < columns; ++c) {
    if (counts_[c * stride_ + gap_] == rows_) continue;
    if (write != c) {
      for (std::size_t y = 0; y < stride_; ++y) {
        counts_[write * stride_ + y] = counts_[c * stride_ + y];
      }
    }
    ++write;
  }
  counts_.resize(write * stride_);
  allGap_ = 0;
}

std::int64_t MoveGuard::score() const {
  std::int64_t total = 0;
  for (std::size_t at = 0; at < counts_.size(); at += stride_) {
    const std::int32_t* n = &counts_[at];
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
