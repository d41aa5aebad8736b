#pragma once
// The scores the profile alignment works with: the residues of the input numbered densely, their
// substitution scores as a small table, and the affine gap costs (inner and terminal).

#include <array>
#include <string>
#include <vector>

#include "align/substitution.h"

namespace zorvi::profile {

struct GapCosts {
  float open = 10.0f;     // paid once per gap, on top of its extensions
  float extend = 1.0f;    // paid for every gap position
  float termOpen = 5.0f;  // the same at either end of a profile
  float termExtend = 0.5f;
  // Whether the gaps before the first columns and after the last ones cost the terminal
  // costs (a segment between two anchor columns has inner gaps at both ends).
  bool terminalStart = true;
  bool terminalEnd = true;
  // A gap step through a column that is mostly gaps already costs less: its costs are scaled
  // by 1 - residueScaling * (gap share of that column), so that with 1 a letter-against-gap
  // pair costs the same wherever it is made.
  float residueScaling = 1.0f;
  // A new gap column opens a gap only in the rows that hold residues on both sides of where it
  // goes; the others already have a gap there and only grow it. With 1 the opening cost is
  // scaled by the share of rows that open, with 0 every row pays it (between: a mix).
  float openByRows = 0.0f;
};

class ScoreModel {
 public:
  // Numbers every byte of `sequences` except '-' and scores them with `matrix`, plus `offset`
  // on every pair (a positive offset makes residues line up rather than face gaps).
  ScoreModel(const std::vector<std::string>& sequences, const SubstitutionMatrix& matrix,
             const GapCosts& gaps, float offset = 0.0f);
  // The same with the scores of byte pairs as a 256 x 256 table (row a, column b).
  ScoreModel(const std::vector<std::string>& sequences, const std::vector<float>& byteScores,
             const GapCosts& gaps, float offset = 0.0f);

  int residueCount() const { return count_; }                                // K
  int index(char c) const { return index_[static_cast<unsigned char>(c)]; }  // -1 for '-'
  float score(int a, int b) const { return table_[a * count_ + b]; }
  const GapCosts& gaps() const { return gaps_; }
  // The same scores with other gap costs.
  ScoreModel withGaps(const GapCosts& gaps) const {
    ScoreModel copy = *this;
    copy.gaps_ = gaps;
    return copy;
  }

 private:
  // Numbers the residues of `sequences` and fills the table from score(a, b) of their bytes.
  template <typename Score>
  void build(const std::vector<std::string>& sequences, const Score& score, float offset);

  std::array<int, 256> index_{};
  int count_ = 0;
  std::vector<float> table_;
  GapCosts gaps_;
};

}  // namespace zorvi::profile
