#pragma once
// A profile: the columns of a group of aligned rows, each column holding the summed sequence
// weights of its residues. Profiles merge along an alignment path without revisiting the rows.

#include <string>
#include <vector>

#include "align/profile/score_model.h"

namespace zorvi::profile {

// One step of an alignment of profile A (rows) against profile B (columns).
enum class Step : unsigned char { kBoth, kAOnly, kBOnly };

class Profile {
 public:
  // The profile of one ungapped or gapped row with weight `weight`.
  Profile(const std::string& row, float weight, const ScoreModel& model);
  // The profile of two profiles aligned along `path`.
  Profile(const Profile& a, const Profile& b, const std::vector<Step>& path);
  // The profile of aligned rows given by their summed weights: sums[c * K + r] is the weight of
  // residue r (K = model.residueCount()) in column c of `width` columns, `total` the weight of
  // all the rows. Its opening shares are all 1 (the rows' gaps are not known).
  Profile(const std::vector<float>& sums, int width, float total, const ScoreModel& model);

  int width() const { return static_cast<int>(start_.size()) - 1; }
  float totalWeight() const { return total_; }
  // The weighted mean substitution score of the residue pairs of column i of this profile and
  // column j of `other` (gaps count as nothing).
  float columnScore(int i, const Profile& other, int j) const;
  // out[j] = columnScore(i, other, j) for every column j of `other`, summed in the same order.
  void rowScores(int i, const Profile& other, float* out) const;
  // The same for the columns j of `other` in [from, to) only; the rest of `out` is left alone.
  void rowScores(int i, const Profile& other, float* out, int from, int to) const;
  // The residue of column i with the most weight (the first of equals), -1 when it has none.
  int heaviest(int i) const;
  // The share of the profile's weight that holds a residue (not a gap) in column i.
  float residueShare(int i) const { return share_[i]; }
  // The share of the profile's weight whose rows hold residues on both sides of boundary k
  // (0 <= k <= width; boundary k lies before column k, an end counts as a residue).
  float openShare(int k) const { return open_[k]; }

 private:
  void finish();

  const ScoreModel* model_ = nullptr;
  float total_ = 0;
  // Column i holds the residues residue_[start_[i] .. start_[i+1]) with their weights.
  std::vector<int> start_;
  std::vector<int> residue_;
  std::vector<float> weight_;
  std::vector<float> share_of_;  // weight_ over the total weight
  // The mean score of each residue against each column, residue-major so that a row of the
  // alignment table reads it contiguously: expected_[a*width + i] = sum_b w_b s(a,b) / W.
  std::vector<float> expected_;
  std::vector<float> share_;
  std::vector<float> open_;  // width + 1 boundaries, see openShare
};

}  // namespace zorvi::profile
