/*
 * Gives the distinct bytes of the input sequences dense numbers and scores them pairwise in a
 * square table. Both constructors store the gap costs, then run the same build with a different
 * source of pair scores.
 */
#include "align/profile/score_model.h"

namespace zorvi::profile {

// Numbering continues from count_, so this relies on the 0 it holds during construction.
template <typename Score>
void ScoreModel::build(const std::vector<std::string>& sequences, const Score& score,
                       float offset) {
  index_.fill(-1);
  std::array<bool, 256> seen{};
  for (const std::string& q : sequences) {
    for (const char c : q) seen[static_cast<unsigned char>(c)] = true;
  }
  seen[static_cast<unsigned char>('-')] = false;
  std::vector<char> letters;
  for (int c = 0; c < 256; ++c) {
    if (!seen[c]) continue;
    // Numbers follow byte value, not order of appearance: "CA-A" gives A 0 and C 1.
    index_[c] = count_++;
    letters.push_back(static_cast<char>(c));
  }
  // At least one residue, so that tables are never empty.
  if (count_ == 0) {
    // Only the table gains this entry; index_ stays -1 for every byte.
    letters.push_back('X');
    count_ = 1;
  }
  table_.resize(static_cast<std::size_t>(count_) * count_);
  for (int a = 0; a < count_; ++a) {
    for (int b = 0; b < count_; ++b)
      table_[a * count_ + b] = score(letters[a], letters[b]) + offset;
  }
}

ScoreModel::ScoreModel(const std::vector<std::string>& sequences, const SubstitutionMatrix& matrix,
                       const GapCosts& gaps, float offset)
    : gaps_(gaps) {
  build(
      sequences, [&](char a, char b) { return static_cast<float>(matrix(a, b)); }, offset);
}

ScoreModel::ScoreModel(const std::vector<std::string>& sequences,
                       const std::vector<float>& byteScores, const GapCosts& gaps, float offset)
    : gaps_(gaps) {
  build(
      sequences,
      [&](char a, char b) {
        // Without the unsigned casts, bytes above 127 could index negatively; 'A' against 'C'
        // reads 65 * 256 + 67 = 16707.
        return byteScores[static_cast<std::size_t>(static_cast<unsigned char>(a)) * 256 +
                          static_cast<unsigned char>(b)];
      },
      offset);
}

}  // namespace zorvi::profile
