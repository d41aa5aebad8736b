// The progressive LCS of all sequences on one rank, and the LCS stage around it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "lcs/band_lcs.h"
#include "lcs/lcs_limit.h"
#include "lcs/pair_group.h"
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

// The strings of a pass as the distinct strings among them and, for every entry, which one it
// holds. The LCS of a pair depends on the two strings alone, so a pass needs one pair per
// distinct string, however many entries hold it; families of close sequences soon hold a few
// strings many times over.
struct DistinctStrings {
  std::vector<std::string> strings;
  std::vector<int> of;  // entry k holds strings[of[k]]

  // Adds `value` as the next entry, moving it into `strings` when it is new.
  void add(std::string&& value, std::unordered_map<std::string_view, int>& index) {
    const auto found = index.find(value);
    if (found != index.end()) {
      of.push_back(found->second);
      return;
    }
    strings.push_back(std::move(value));
    const int id = static_cast<int>(strings.size()) - 1;
    index.emplace(strings.back(), id);
    of.push_back(id);
  }
};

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
  const bool groupsAvailable = groupFillWorthwhile();

  DistinctStrings pass;
  {
    std::unordered_map<std::string_view, int> index;
    pass.strings.reserve(s.TOTAL);  // no reallocation: the index views these strings
    for (int i = 0; i < s.TOTAL; ++i) pass.add(std::string(s.sequences[i]), index);
  }
  int c = s.TOTAL;
  std::vector<std::string> results;
  while (c > 1) {
    const bool anyEmpty = std::any_of(pass.strings.begin(), pass.strings.end(),
                                      [](const std::string& q) { return q.empty(); });
    if (dashFree && anyEmpty) {
      s.lcs.clear();
      return;
    }
    // Equal strings give themselves as their LCS, pass after pass: the backbone is that string.
    if (pass.strings.size() == 1) break;
    // Each pass starts from its own entry: the rank number modulo this pass's count.
    const int start = s.my_id % c;
    masks_.buildFor(pass.strings[pass.of[start]]);

    // One pair for each distinct string that an entry other than the start holds; its LCS goes
    // to results[d] whichever thread runs it. The strings of a pass are distinct, so only the
    // start's own string equals the row string: it is its own LCS and needs no pair.
    const std::size_t self = static_cast<std::size_t>(pass.of[start]);
    std::vector<char> held(pass.strings.size(), 0);
    for (int j = 0; j < c; ++j) {
      if (j != start) held[pass.of[j]] = 1;
    }
    results.assign(pass.strings.size(), std::string());
    std::vector<std::size_t> filled;
    std::size_t distinct = 0;
    for (std::size_t d = 0; d < held.size(); ++d) {
      if (!held[d]) continue;
      ++distinct;
      if (d == self) {
        results[d] = masks_.rows;
      } else {
        filled.push_back(d);
      }
    }
    const std::size_t pairs = filled.size();
    const std::size_t lanes = groupsAvailable && masks_.words >= kGroupWords &&
                                      masks_.words < kBandWords
                                  ? groupLanesFor(pairs, static_cast<std::size_t>(threads))
                                  : 1;
    const std::size_t tasks = (pairs + lanes - 1) / lanes;
    const std::size_t together = std::min<std::size_t>(threads, tasks);
    const std::size_t budget =
        pairs == 1 ? SIZE_MAX
                   : std::min(kCachedTable, kTracebackBudget / std::max<std::size_t>(1, together));
    const auto task = [&](std::size_t t, int thread) {
      if (lanes == 1) {
        const std::size_t d = filled[t];
        pairLcs(masks_, pass.strings[d], budget, scratch_[thread], results[d]);
        return;
      }
      std::array<const std::string*, kGroupLanes> strings{};
      std::array<std::string*, kGroupLanes> out{};
      const std::size_t first = t * lanes;
      const std::size_t count = std::min(lanes, pairs - first);
      for (std::size_t q = 0; q < count; ++q) {
        strings[q] = &pass.strings[filled[first + q]];
        out[q] = &results[filled[first + q]];
      }
      groupLcs(masks_, strings.data(), count, budget, groupScratch_[thread], out.data());
    };
    std::size_t words = 0;
    for (std::size_t k = 0; k < pairs && words < kWordsPerThreadedPass; ++k) {
      words += pass.strings[filled[k]].size() * masks_.words;
    }
    if (together <= 1 || words < kWordsPerThreadedPass) {
      for (std::size_t t = 0; t < tasks; ++t) task(t, 0);
    } else {
      sharedPool(threads).run(tasks, task);
    }

    // The next pass: the LCS of the start with each other entry, in index order.
    DistinctStrings next;
    next.strings.reserve(distinct);
    next.of.reserve(c - 1);
    std::vector<int> moved(results.size(), -1);  // results[d] became next.strings[moved[d]]
    std::unordered_map<std::string_view, int> index;
    for (int j = 0; j < c; ++j) {
      if (j == start) continue;
      const int d = pass.of[j];
      if (moved[d] < 0) {
        next.add(std::move(results[d]), index);
        moved[d] = next.of.back();
      } else {
        next.of.push_back(moved[d]);
      }
    }
    pass = std::move(next);
    --c;
  }
  if (s.TOTAL > 0) s.lcs = pass.strings[pass.of[0]];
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
