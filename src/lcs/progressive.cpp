// The progressive LCS of all sequences on one rank, and the LCS stage around it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "lcs/band_lcs.h"
#include "lcs/lcs_kernels.h"
#include "lcs/lcs_limit.h"
#include "lcs/pair_group.h"
#include "lcs/pass_entries.h"
#include "lcs/plcs.h"
#include "run/console.h"
#include "run/run_state.h"
#include "run/thread_pool.h"

namespace zorvi {

void plcs::copySeq() {
  RunState& s = state();
  for (int i = 0; i < s.TOTAL; ++i) s.seq[i] = s.sequences[i];
}

namespace {

// The column vectors that the pairs of one pass may hold at once, over all threads. A pair
// whose vectors fit its thread's share keeps them all; a larger one keeps one vector per block
// of columns and computes the blocks again during its traceback, so memory stays bounded
// whatever the thread count.
constexpr std::size_t kTracebackBudget = std::size_t{32} << 20;

// Beyond this size a pair that shares its pass with others keeps its table in blocks even when
// the budget would hold it: filling a block again while it is in cache is faster than streaming
// a whole table through memory, and the path, and so the LCS, is the same. The only pair of a
// pass keeps its whole table, as the engine always has: the input-size limit bounds it.
constexpr std::size_t kCachedTable = std::size_t{4} << 20;

// Below this many table words a pass runs on the calling thread: waking the others costs more.
constexpr std::size_t kWordsPerThreadedPass = std::size_t{1} << 16;

// Row strings of fewer words take one pair at a time: their fills are too short to gain. From
// kBandWords on a pair tries a band of its table, which groups do not have.
constexpr std::size_t kGroupWords = 4;

}  // namespace

void plcs::flcsi() {
  RunState& s = state();
  // Without '-' in the input every derived string is a subsequence of the strings it came from,
  // and an empty string stays in every later pass (its LCS with anything is empty), so the
  // backbone is empty as soon as one string is: the remaining passes can be skipped. A '-' of
  // the input can match a gap of the traceback, so with one the passes must all run.
  bool dashFree = true;
  for (int i = 0; i < s.TOTAL; ++i) {
    dashFree = dashFree && s.sequences[i].find('-') == std::string::npos;
  }
  const int threads = std::max(1, s.threads);
  if (scratch_.size() < static_cast<std::size_t>(threads)) scratch_.resize(threads);
  if (groupScratch_.size() < static_cast<std::size_t>(threads)) groupScratch_.resize(threads);
  const bool groupsAvailable = lcsKernels().groupsGain;

  PassEntries pass(s.sequences);
  std::vector<std::string> results;
  // Every pass takes one entry away, so the passes are counted down from the first count.
  const int passes = static_cast<int>(pass.size()) - 1;
  while (pass.size() > 1) {
    reportProgress("backbone", passes - (static_cast<int>(pass.size()) - 1), passes);
    const std::vector<int>& live = pass.live();
    const bool anyEmpty =
        std::any_of(live.begin(), live.end(), [&](int id) { return pass.text(id).empty(); });
    if (dashFree && anyEmpty) {
      s.lcs.clear();
      return;
    }
    // Equal strings give themselves as their LCS, pass after pass: the backbone is that string.
    if (live.size() == 1) break;
    // Each pass starts from its own entry: the rank number modulo this pass's count.
    const std::size_t start = static_cast<std::size_t>(s.my_id) % pass.size();
    const int self = pass.idAt(start);
    masks_.buildFor(pass.text(self));

    // One pair for each distinct string other than the start's, which every entry that holds
    // it shares; its LCS goes to results[k] (for live[k]) whichever thread runs it. The start's
    // own string is its own LCS and needs no pair.
    results.assign(live.size(), std::string());
    std::vector<std::size_t> filled;
    for (std::size_t k = 0; k < live.size(); ++k) {
      if (live[k] != self) filled.push_back(k);
    }
    const std::size_t pairs = filled.size();
    const std::size_t lanes =
        groupsAvailable && masks_.words >= kGroupWords && masks_.words < kBandWords
            ? groupLanesFor(pairs, static_cast<std::size_t>(threads))
            : 1;
    const std::size_t tasks = (pairs + lanes - 1) / lanes;
    const std::size_t together = std::min<std::size_t>(threads, tasks);
    const std::size_t budget =
        pairs == 1 ? SIZE_MAX
                   : std::min(kCachedTable, kTracebackBudget / std::max<std::size_t>(1, together));
    const auto task = [&](std::size_t t, int thread) {
      if (lanes == 1) {
        const std::size_t k = filled[t];
        pairLcs(masks_, pass.text(live[k]), budget, scratch_[thread], results[k]);
        return;
      }
      std::array<const std::string*, kGroupLanes> strings{};
      std::array<std::string*, kGroupLanes> out{};
      const std::size_t first = t * lanes;
      const std::size_t count = std::min(lanes, pairs - first);
      for (std::size_t q = 0; q < count; ++q) {
        strings[q] = &pass.text(live[filled[first + q]]);
        out[q] = &results[filled[first + q]];
      }
      groupLcs(masks_, strings.data(), count, budget, groupScratch_[thread], out.data());
    };
    std::size_t words = 0;
    for (std::size_t k = 0; k < pairs && words < kWordsPerThreadedPass; ++k) {
      words += pass.text(live[filled[k]]).size() * masks_.words;
    }
    if (together <= 1 || words < kWordsPerThreadedPass) {
      for (std::size_t t = 0; t < tasks; ++t) task(t, 0);
    } else {
      sharedPool(threads).run(tasks, task);
    }

    // The next pass: the LCS of the start with each other entry, in index order.
    pass.advance(start, results);
  }
  if (pass.size() > 0) s.lcs = pass.text(pass.idAt(0));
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
