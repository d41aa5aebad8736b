/*
 * Scores alignment rows pair by pair and column by column, with nothing cached between calls. The
 * same pair score feeds both the whole-alignment total and the filter that guardPlain installs, so
 * the two can be compared directly. The matrix for that filter is chosen from the letters of the
 * rows alone. The remaining functions supply inputs: one loads an alignment into the run state,
 * the other draws random rows.
 */
#include "reference/guard_reference.h"

#include <algorithm>
#include <array>

#include "align/move_guard.h"
#include "run/run_state.h"
#include "support/alignment_check.h"

namespace zorvi::testing {

namespace {

// The pair score of two rows over all their columns.
std::int64_t pairScore(const std::string& p, const std::string& q, const SubstitutionMatrix& m) {
  // The loop runs over p's length, so q must be at least as long. Each letter against a gap adds
  // the same kGuardGapCost, with no extra charge for opening a run.
  std::int64_t total = 0;
  for (std::size_t c = 0; c < p.size(); ++c) {
    if (p[c] == '-' && q[c] == '-') continue;
    total += p[c] == '-' || q[c] == '-' ? kGuardGapCost : m(p[c], q[c]);
  }
  return total;
}

}  // namespace

std::int64_t plainMatrixScore(const std::vector<std::string>& rows, const SubstitutionMatrix& m) {
  std::int64_t total = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = i + 1; j < rows.size(); ++j) total += pairScore(rows[i], rows[j], m);
  }
  return total;
}

const SubstitutionMatrix& matrixOf(const std::vector<std::string>& rows) {
  // Static, because guardPlain stores a pointer to the returned matrix in keepMove, which is
  // called after this function has returned.
  static const SubstitutionMatrix protein = SubstitutionMatrix::blosum62();
  static const SubstitutionMatrix dna = SubstitutionMatrix::dna();
  std::vector<std::string> sequences;
  for (const std::string& row : rows) sequences.push_back(withoutGaps(row));
  return detectAlphabet(sequences) == Alphabet::kDna ? dna : protein;
}

void guardPlain(PlainAlignment& a) {
  const SubstitutionMatrix* m = &matrixOf(a.rows);
  // Only the moved row changes, so the whole score changes by what its pairs with the other
  // rows gain or lose, over all columns.
  a.keepMove = [m](const PlainAlignment& now, int row, const std::string& after) {
    std::int64_t change = 0;
    for (int j = 0; j < now.total(); ++j) {
      if (j == row) continue;
      // `now` must still hold the row as it was before the move. If one pair goes from 5 to 3 and
      // another from 4 to 6, the change is 0 and the move is kept.
      change += pairScore(after, now.rows[j], *m) - pairScore(now.rows[row], now.rows[j], *m);
    }
    return change >= 0;
  };
}

void guardedToState(const PlainAlignment& a) {
  plainToState(a);
  RunState& s = state();
  s.accurate = true;
  // Appending pairs entry k with row k only if seq is empty at this point.
  for (const std::string& row : a.rows) s.seq.push_back(withoutGaps(row));
}

std::vector<std::string> randomRelatedRows(std::mt19937& rng, int minRows, int maxRows) {
  static const char* const kAlphabets[] = {"ACGT", "AG", "ACDEFGHIKLMNPQRSTVWY", "LIVMF"};
  auto between = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto chance = [&rng](double p) { return std::bernoulli_distribution(p)(rng); };
  const std::string alphabet = kAlphabets[between(0, 3)];
  auto letter = [&]() {
    return alphabet[static_cast<std::size_t>(between(0, static_cast<int>(alphabet.size()) - 1))];
  };
  const double density = std::array{0.1, 0.25, 0.4}[static_cast<std::size_t>(between(0, 2))];
  std::string base;
  const int letters = between(1, 50);
  for (int i = 0; i < letters; ++i) base.push_back(letter());
  std::vector<std::string> rows(static_cast<std::size_t>(between(minRows, maxRows)));
  std::size_t width = 0;
  for (std::string& row : rows) {
    for (char ch : base) {
      while (chance(density)) row.append(static_cast<std::size_t>(between(1, 3)), '-');
      // The redraw can return the same letter: with "ACGT" about 0.25 * 3/4, or 19%, of the
      // letters really change.
      row.push_back(chance(0.25) ? letter() : ch);
    }
    while (chance(density)) row.push_back('-');
    width = std::max(width, row.size());
  }
  // Gap runs differ in length from row to row, so the shorter rows are padded to the common width
  // that pairScore relies on.
  for (std::string& row : rows) row.resize(width, '-');
  if (chance(0.4)) {
    const auto at = static_cast<std::size_t>(between(0, static_cast<int>(width)));
    for (std::string& row : rows) row.insert(at, 1, '-');
  }
  return rows;
}

}  // namespace zorvi::testing
