#pragma once
// The process-wide run state: every stage reads and writes its working data here, under these
// names, instead of passing sequences, alignments or scores to each other. One instance per
// process; tests start from a fresh one with resetState().

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/report_format.h"
#include "run/compact_rows.h"

namespace zorvi {

struct RunState {
  // Rank identity and files.
  int my_id = 0;
  int p = 0;
  int threads = 1;       // threads this rank may run, set by the driver from the machine
  std::string file_seq;  // input FASTA file
  std::string file_msa;  // report file
  int n_res = static_cast<int>(report_format::kBlockColumns);  // columns per report block

  // Sequence tables, TOTAL entries each.
  int TOTAL = 0;
  std::vector<std::string> seqnam;  // names, blank-padded to one length
  std::vector<int> seqlen;          // residue count of each sequence as read
  float avg_len = 0;
  float min_len = 0;
  std::vector<std::string> sequences;  // LCS work array, released after the LCS stage
  std::vector<std::string> alcs;       // pairwise results of one LCS pass, released likewise
  std::vector<std::string> seq;        // the sequences kept for the alignment stage

  // Backbone.
  std::string lcs;
  std::int64_t LLCS = 0;

  // Alignment and scores. aChromo has TOTAL alignment rows and the consensus row last.
  std::vector<std::string> aChromo;
  std::int64_t max_MSA = 0;
  // With rowsCompact set the alignment rows are held in `compact` instead, and aChromo holds
  // only the consensus row (empty strings before it). Only the accurate start of a large family
  // holds them so, and only the scoring and the report read them there.
  bool rowsCompact = false;
  CompactRows compact;
  std::vector<std::int64_t> Gaps;  // gap count per gapped column, as of the last evaluation
  float F1 = 0, F2 = 0, F3 = 0, F4 = 0, F5 = 0;

  // Rank coordination.
  float bestFit1 = 0, bestFit2 = 0, bestFit3 = 0, bestFit4 = 0;
  int bestChromo = 0;

  // The opt-in accurate mode: a profile-aligned initial alignment and guarded operator moves.
  bool accurate = false;

  // Set by a reader that could not open its file, so the caller can end the run.
  bool inputUnreadable = false;

  // Hooks a driver may set; the stages call them without knowing who listens.
  // On the rank that holds the chosen alignment, in place of the report: delivers aChromo and
  // the scores somewhere else and returns whether that worked. Unset: the report is written.
  std::function<bool()> deliverResult;
  // Told as the run moves on: the stage's name and how far it is (done of total; 0 of 0 when
  // the stage has no count).
  std::function<void(const char* stage, int done, int total)> progress;
};

// The one run state of this process.
RunState& state();

// Replaces the run state by a freshly initialised one.
void resetState();

// Calls the progress hook when a driver has set one.
inline void reportProgress(const char* stage, int done = 0, int total = 0) {
  if (const auto& hook = state().progress) hook(stage, done, total);
}

}  // namespace zorvi
