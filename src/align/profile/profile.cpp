#include "align/profile/profile.h"


namespace zorvi::profile {

Profile::Profile(const std::string& row, float weight, const ScoreModel& model)
    : model_(&model), total_(weight) {
  start_.push_back(0);
  for (const char c : row) {
    const int a = model.index(c);
    if (a >= 0) {
      residue_.push_back(a);
      weight_.push_back(weight);
    }
    start_.push_back(static_cast<int>(residue_.size()));
  }
  finish();
}

Profile::Profile(const Profile& a, const Profile& b, const std::vector<Step>& path)
    : model_(a.model_), total_(a.total_ + b.total_) {
  start_.push_back(0);
  int i = 0;
  int j = 0;
  const int k = model_->residueCount();
  std::vector<float> column(static_cast<std::size_t>(k), 0.0f);
  for (const Step step : path) {
    std::fill(column.begin(), column.end(), 0.0f);
    if (step != Step::kBOnly) {
      for (int e = a.start_[i]; e < a.start_[i + 1]; ++e) column[a.residue_[e]] += a.weight_[e];
      ++i;
    }
    if (step != Step::kAOnly) {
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
  finish();
}

void Profile::finish() {
  const int k = model_->residueCount();
  const int w = width();
  expected_.assign(static_cast<std::size_t>(w) * k, 0.0f);
  share_.assign(static_cast<std::size_t>(w), 0.0f);
  const float scale = total_ > 0 ? 1.0f / total_ : 0.0f;
  for (int i = 0; i < w; ++i) {
    float* out = &expected_[static_cast<std::size_t>(i) * k];
    for (int e = start_[i]; e < start_[i + 1]; ++e) {
      const float f = weight_[e] * scale;
      share_[i] += f;
      for (int a = 0; a < k; ++a) out[a] += f * model_->score(a, residue_[e]);
    }
  }
}

float Profile::columnScore(int i, const Profile& other, int j) const {
  const int k = model_->residueCount();
  const float* expected = &other.expected_[static_cast<std::size_t>(j) * k];
  float sum = 0;
  for (int e = start_[i]; e < start_[i + 1]; ++e) sum += weight_[e] * expected[residue_[e]];
  return total_ > 0 ? sum / total_ : 0.0f;
}

float Profile::weightOf(int i, int a) const {
  for (int e = start_[i]; e < start_[i + 1]; ++e) {
    if (residue_[e] == a) return weight_[e];
  }
  return 0.0f;
}

}  // namespace zorvi::profile
