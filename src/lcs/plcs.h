#pragma once
// The LCS engine: reads the input file into the sequence tables, computes pairwise longest
// common subsequences with their alignments, and reduces all sequences to one backbone.

#include <cstdint>
#include <string>
#include <vector>

#include "lcs/bit_columns.h"
#include "lcs/pair_group.h"

namespace zorvi {

class plcs {
 public:
  // Reads the file named by file_seq into seqnam, seqlen, sequences and avg_len (TOTAL entries
  // each, and seq and alcs created empty). On an open failure it prints "ERROR OPENING FILE: "
  // with the name, leaves the tables empty and sets inputUnreadable.
  plcs();

  // Fills the LCS table for sequences[a] (rows) against sequences[b] (columns).
  void initializeMatrix(int a, int b);
  // Traces the table back into alnRow1, alnRow2 and alnLength, and reads the LCS into lcs.
  void getLCS(int a, int b);

  // seq[i] becomes a copy of sequences[i], for every i.
  void copySeq();
  // The progressive LCS: reduces sequences pass by pass and leaves the backbone in lcs.
  void flcsi();

  std::int32_t alnLength = 0;
  std::string alnRow1;
  std::string alnRow2;

 private:
  // Bit-parallel form of the table (lcs/bit_columns.h): after column j, bit i-1 of column j's
  // vector is set exactly when M(i, j) equals M(i-1, j).
  RowMasks masks_;                          // over the row string of the current pair or pass
  std::vector<std::uint64_t> columns_;      // the column vectors of initializeMatrix
  std::vector<PairScratch> scratch_;        // one per thread, for the pairs of a pass
  std::vector<GroupScratch> groupScratch_;  // one per thread, for the groups of a pass
};

enum class LcsStage {
  kDone,        // the backbone is in lcs and LLCS
  kUnreadable,  // the reader could not open the input file and has said so
  kTooLarge,    // the input needs a larger LCS table than the engine takes; rank 0 has said so
};

// The LCS stage: read, copy, reduce, set LLCS, release the work arrays.
LcsStage LCSi();

}  // namespace zorvi
