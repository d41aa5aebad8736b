/*
 * Holds a group of aligned sequences as weighted columns and scores columns of one group against
 * another's. A column's residues are a run of entries from start_[i] to start_[i + 1], so gaps
 * take no space. Each constructor lays down the runs and the open_ value of every column boundary,
 * then calls finish(), which derives the shares and expected scores that the scoring methods read.
 */
#include "align/profile/profile.h"

#include <algorithm>

namespace zorvi::profile {

// The profile keeps a pointer to the model, and merged profiles copy it, so the model must outlive
// them all.
Profile::Profile(const std::string& row, float weight, const ScoreModel& model)
    : model_(&model), total_(weight) {
  start_.push_back(0);
  bool before = true;  // a residue (or the start) before the boundary
  for (const char c : row) {
    const int a = model.index(c);
    if (a >= 0) {
      residue_.push_back(a);
      weight_.push_back(weight);
    }
    // For a row residue, gap, residue this gives 1, 0, 0, 1 over the four boundaries: the ends
    // count as residues.
    open_.push_back(before && a >= 0 ? 1.0f : 0.0f);
    before = a >= 0;
    start_.push_back(static_cast<int>(residue_.size()));
  }
  open_.push_back(before ? 1.0f : 0.0f);
  finish();
}

// Residue numbers of both sides index the same column array, so a and b must be built on the same
// model.
Profile::Profile(const Profile& a, const Profile& b, const std::vector<Step>& path)
    : model_(a.model_), total_(a.total_ + b.total_) {
  start_.push_back(0);
  int i = 0;
  int j = 0;
  const int k = model_->residueCount();
  std::vector<float> column(static_cast<std::size_t>(k), 0.0f);
  // A side's rows hold residues on both sides of a boundary only where two of the side's own
  // columns (or a column and an end) meet there; next to a column of the other side alone they
  // hold gaps.
  const float wa = total_ > 0 ? a.total_ / total_ : 0.0f;
  const float wb = total_ > 0 ? b.total_ / total_ : 0.0f;
  bool aBefore = true;
  bool bBefore = true;
  // Reads i, j and the Before flags as they stand, so it must run before the step advances them.
  // With totals 3 and 1 and every open_ at 1, a boundary inside both sides gives 1, one inside a
  // alone 0.75.
  const auto boundary = [&](bool aAfter, bool bAfter) {
    float v = 0;
    if (aBefore && aAfter) v += wa * a.open_[static_cast<std::size_t>(i)];
    if (bBefore && bAfter) v += wb * b.open_[static_cast<std::size_t>(j)];
    open_.push_back(v);
  };
  for (const Step step : path) {
    const bool withA = step != Step::kBOnly;
    const bool withB = step != Step::kAOnly;
    boundary(withA, withB);
    aBefore = withA;
    bBefore = withB;
    std::fill(column.begin(), column.end(), 0.0f);
    if (withA) {
      // Raw weights are added, not shares, so the column stays in proportion to the summed total_.
      for (int e = a.start_[i]; e < a.start_[i + 1]; ++e) column[a.residue_[e]] += a.weight_[e];
      ++i;
    }
    if (withB) {
      for (int e = b.start_[j]; e < b.start_[j + 1]; ++e) column[b.residue_[e]] += b.weight_[e];
      ++j;
    }
    for (int r = 0; r < k; ++r) {
      if (column[r] > 0) {
        residue_.push_back(r);
        weight_.push_back(column[r]);
      }
    }
    start_.push_back(static_cast<int>(residue_.size()));
  }
  // The path must have consumed every column of both sides, so that i and j now stand at the
  // closing boundaries.
  boundary(true, true);
  finish();
}

Profile::Profile(const std::vector<float>& sums, int width, float total, const ScoreModel& model)
    : model_(&model), total_(total) {
  const int k = model.residueCount();
  start_.push_back(0);
  for (int c = 0; c < width; ++c) {
    for (int r = 0; r < k; ++r) {
      // The sums are row by row: k residue weights for each column.
      const float w = sums[static_cast<std::size_t>(c) * k + r];
      if (w > 0) {
        residue_.push_back(r);
        weight_.push_back(w);
      }
    }
    start_.push_back(static_cast<int>(residue_.size()));
  }
  // Column sums do not tell which rows hold residues on both sides of a boundary: every row is
  // taken to open a gap there, as with no knowledge of the rows.
  open_.assign(static_cast<std::size_t>(width) + 1, 1.0f);
  finish();
}

void Profile::finish() {
  const int k = model_->residueCount();
  const int w = width();
  expected_.assign(static_cast<std::size_t>(w) * k, 0.0f);
  share_.assign(static_cast<std::size_t>(w), 0.0f);
  share_of_.resize(weight_.size());
  // A total of zero gives zero shares instead of a division by zero.
  const float scale = total_ > 0 ? 1.0f / total_ : 0.0f;
  for (std::size_t e = 0; e < weight_.size(); ++e) share_of_[e] = weight_[e] * scale;
  for (int i = 0; i < w; ++i) {
    for (int e = start_[i]; e < start_[i + 1]; ++e) {
      const float f = share_of_[e];
      share_[i] += f;
      for (int a = 0; a < k; ++a) {
        // Laid out by residue first, so that scoring a row walks adjacent floats. Gaps add
        // nothing: a residue holding 3 of a total of 4 contributes 0.75 of its score.
        expected_[static_cast<std::size_t>(a) * w + i] += f * model_->score(a, residue_[e]);
      }
    }
  }
}

float Profile::columnScore(int i, const Profile& other, int j) const {
  const std::size_t w = static_cast<std::size_t>(other.width());
  float sum = 0;
  for (int e = start_[i]; e < start_[i + 1]; ++e) {
    // The other column is already averaged in expected_, so the cost follows this column's entries
    // alone.
    sum += share_of_[e] * other.expected_[residue_[e] * w + j];
  }
  return sum;
}

void Profile::rowScores(int i, const Profile& other, float* out) const {
  const int m = other.width();
  if (m == 0) return;
  std::fill(out, out + m, 0.0f);
  for (int e = start_[i]; e < start_[i + 1]; ++e) {
    const float f = share_of_[e];
    const float* expected = other.expected_.data() + static_cast<std::size_t>(residue_[e]) * m;
    for (int j = 0; j < m; ++j) out[j] += f * expected[j];
  }
}

// Returns -1 for a column of gaps only; equal weights go to the lower residue number.
int Profile::heaviest(int i) const {
  int best = -1;
  float most = 0;
  for (int e = start_[i]; e < start_[i + 1]; ++e) {
    if (best < 0 || weight_[e] > most || (weight_[e] == most && residue_[e] < best)) {
      best = residue_[e];
      most = weight_[e];
    }
  }
  return best;
}

// Fills only columns from up to, not including, to; out is still indexed by the column number
// itself, and its other cells stay untouched.
void Profile::rowScores(int i, const Profile& other, float* out, int from, int to) const {
  const int m = other.width();
  if (from >= to || m == 0) return;
  std::fill(out + from, out + to, 0.0f);
  for (int e = start_[i]; e < start_[i + 1]; ++e) {
    const float f = share_of_[e];
    const float* expected = other.expected_.data() + static_cast<std::size_t>(residue_[e]) * m;
    for (int j = from; j < to; ++j) out[j] += f * expected[j];
  }
}

}  // namespace zorvi::profile
