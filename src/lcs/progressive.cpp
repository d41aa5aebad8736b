// The progressive LCS of all sequences on one rank, and the LCS stage around it.

#include <algorithm>
#include <memory>

#include "lcs/lcs_limit.h"
#include "lcs/plcs.h"
#include "run/console.h"
#include "run/run_state.h"

namespace zorvi {

void plcs::copySeq() {
  RunState& s = state();
  for (int i = 0; i < s.TOTAL; ++i) s.seq[i] = s.sequences[i];
}

void plcs::flcsi() {
  RunState& s = state();
  // Without '-' in the input every derived string is a subsequence of the strings it came from,
  // and an empty string stays in every later pass (its LCS with anything is empty), so the
  // backbone is empty as soon as one string is: the remaining passes can be skipped. A '-' of
  // the input can match a gap of the traceback, so with one the passes must all run.
  bool dashFree = true;
  bool anyEmpty = false;
  for (int i = 0; i < s.TOTAL; ++i) {
    dashFree = dashFree && s.sequences[i].find('-') == std::string::npos;
    anyEmpty = anyEmpty || s.sequences[i].empty();
  }
  int c = s.TOTAL;
  while (c > 1) {
    if (dashFree && anyEmpty) {
      s.lcs.clear();
      return;
    }
    // Each pass starts from its own entry: the rank number modulo this pass's count.
    const int start = s.my_id % c;
    int next = 0;
    for (int j = 0; j < c; ++j) {
      if (j == start) continue;
      pairLcs(start, j);
      anyEmpty = anyEmpty || s.lcs.empty();
      s.alcs[next++] = s.lcs;
    }
    --c;
    for (int k = 0; k < c; ++k) s.sequences[k].swap(s.alcs[k]);
  }
  if (s.TOTAL > 0) s.lcs = s.sequences[0];
}

LcsStage LCSi() {
  RunState& s = state();
  LcsStage result = LcsStage::kDone;
  {
    auto engine = std::make_unique<plcs>();
    if (s.inputUnreadable) {
      result = LcsStage::kUnreadable;
    } else {
      std::uint64_t dashes = 0;
      for (const std::string& q : s.sequences) dashes += std::count(q.begin(), q.end(), '-');
      if (largestPairCells(s.seqlen, dashes) > kMaxLcsCells) {
        if (s.my_id == 0) say(lcsLimitMessage());
        result = LcsStage::kTooLarge;
      } else {
        engine->copySeq();
        engine->flcsi();
        s.LLCS = static_cast<std::int64_t>(s.lcs.size());
      }
    }
  }
  s.sequences.clear();
  s.sequences.shrink_to_fit();
  s.alcs.clear();
  s.alcs.shrink_to_fit();
  return result;
}

}  // namespace zorvi
