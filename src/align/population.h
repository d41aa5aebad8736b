#pragma once
// The alignment held in the run state (aChromo, max_MSA) and everything done to it: building it
// on the backbone, keeping its rows even, scoring it, the twelve gap-shift operators and the
// report. Population has no data of its own; every method works on the run state.

#include <string>

namespace zorvi {

class Population {
 public:
  // Builds the initial alignment: every backbone letter in a column of its own, rows padded to
  // one length. The argument only selects this constructor.
  explicit Population(int);
  // Reads the single sequence of the input file as the only row. The argument only selects
  // this constructor. Sets inputUnreadable when the file cannot be opened.
  explicit Population(double);
  // Builds the accurate initial alignment: backbone letters in columns of their own, the
  // segments between them aligned by profiles. With `compact` the rows are held in the run
  // state's compact form (RunState::rowsCompact), never laid out; only the scoring and the
  // report read them there, so it suits runs that do nothing else with the rows.
  struct Accurate {
    bool compact = false;
  };
  explicit Population(Accurate);

  // Row upkeep.
  void sameLength();        // pads every row with '-' to the longest
  void rGaps(bool& moved);  // deletes every all-gap column; sets moved if it deleted one

  // Scoring: consensus row, Gaps, F1 to F5. The generation number is not used.
  void evaluatePopulation(int generation);
  void f1f2_IS();   // consensus row, Gaps, F1, F2, F5
  void f3_SPstd();  // F3, the sum-of-pairs score
  void f4_SPW();    // F4, row 0 scored against every row

  // Block-shift operators: move k gaps (3, 2, 1) from the start to the end of a window of `len`
  // columns in one row of a pair, where that lines up a letter with an equal letter of the
  // other row. RS moves the scanned row, RF its partner.
  void mGapRS_3(bool& moved, int len, int lockstep, int first, int partner);
  void mGapRF_3(bool& moved, int len, int lockstep, int first, int partner);
  void mGapRS_2(bool& moved, int len, int lockstep, int first, int partner);
  void mGapRF_2(bool& moved, int len, int lockstep, int first, int partner);
  void mGapRS_1(bool& moved, int len, int lockstep, int first, int partner);
  void mGapRF_1(bool moved, int len, int lockstep, int first, int partner);

  // Gap-column operators: move one gap across a window of len + 1 columns whose end columns
  // held at least TOTAL gaps between them at the last evaluation.
  void mGapRS_G(bool& moved, int len, int lockstep, int first, int partner);
  void mGapRF_G(bool moved, int len, int lockstep, int first, int partner);
  // Gap-pair operator: like mGapRF_2, but never pulls a letter out of a '*' column.
  void mGapRF_2S(bool& moved, int len, int lockstep, int first, int partner);
  // Moves letters of the last row one column right, into a gap, onto an equal partner letter.
  void mGapLS_1S(bool& moved, int len, int lockstep, int first, int partner);
  // Gap-closing operators: sweeping from the right, pull the nearest letter left of a gap into
  // it where the reference row holds the same letter there.
  void mGapn(bool moved, int first, int lockstep);
  void mGapn1(bool moved, int first, int lockstep);

  // Writes the report file named by file_msa; false (after saying why on standard output)
  // when the file could not be created or written. Title and generation are not written.
  bool displayPopulationF(const std::string& title, int generation);
};

}  // namespace zorvi
