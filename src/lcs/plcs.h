#pragma once
// The LCS engine: reads the input file into the sequence tables, computes pairwise longest
// common subsequences with their alignments, and reduces all sequences to one backbone.

#include <cstdint>
#include <string>
#include <vector>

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
  // Bit-parallel form of the table: after column j, bit i-1 of column j's vector is set exactly
  // when M(i, j) equals M(i-1, j). One vector of `words_` 64-bit words per column.
  void buildMatchMasks(const std::string& rows);
  template <class Column>
  std::int64_t traceBack(const std::string& A, const std::string& B, Column column) const;
  // What initializeMatrix and getLCS leave in lcs, without building the two rows.
  void pairLcs(int a, int b);
  std::vector<std::uint64_t> masks_;    // 256 byte masks over the row string
  std::vector<std::uint64_t> columns_;  // the stored column vectors, reused across pairs
  std::string maskedRows_;              // the row string the masks were built for
  std::size_t words_ = 0;
};

enum class LcsStage {
  kDone,        // the backbone is in lcs and LLCS
  kUnreadable,  // the reader could not open the input file and has said so
  kTooLarge,    // the input needs a larger LCS table than the engine takes; rank 0 has said so
};

// The LCS stage: read, copy, reduce, set LLCS, release the work arrays.
LcsStage LCSi();

}  // namespace zorvi
