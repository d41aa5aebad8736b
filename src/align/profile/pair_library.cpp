#include "align/profile/pair_library.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>

#include "align/profile/profile.h"
#include "align/profile/profile_dp.h"
#include "align/profile/sequence_batch_dp.h"
#include "run/thread_pool.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zorvi::profile {

namespace {

// Asks for huge pages on a large block that nothing has touched yet, so that its first touches
// (by the pool's threads) fault once per 2 MB rather than once per 4 KB. Only a hint.
void preferHugePages(const void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kLarge = std::size_t{4} << 20;
  constexpr std::uintptr_t kPage = 4096;
  if (bytes < kLarge) return;
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (at + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (at + bytes) & ~(kPage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace

PairLibrary::PairLibrary(const std::vector<int>& lengths) {
  for (const int l : lengths) base_.push_back(base_.back() + l);
  start_.assign(static_cast<std::size_t>(base_.back()) + 1, 0);
}

float PairLibrary::weight(int x, int p, int y, int q) const {
  const LibraryEntry* b = begin(x, p);
  const LibraryEntry* e = end(x, p);
  const LibraryEntry* at = std::lower_bound(b, e, LibraryEntry{y, q, 0},
                                            [](const LibraryEntry& u, const LibraryEntry& v) {
                                              return u.seq != v.seq ? u.seq < v.seq : u.pos < v.pos;
                                            });
  return at != e && at->seq == y && at->pos == q ? at->weight : 0.0f;
}

const LibraryEntry* PairLibrary::firstOf(int x, int p, int y) const {
  return std::lower_bound(begin(x, p), end(x, p), y,
                          [](const LibraryEntry& u, int seq) { return u.seq < seq; });
}

void PairLibrary::assignUnindexed(std::vector<std::size_t> start,
                                  std::unique_ptr<LibraryEntry[]> entries) {
  start_ = std::move(start);
  entries_ = std::move(entries);
  bySequence_.clear();
}

void PairLibrary::index(int threads) {
  const std::size_t stride = base_.size();
  const int n = sequences();
  bySequence_.resize(static_cast<std::size_t>(base_.back()) * stride);
  const auto indexSequence = [&](std::size_t x, int) {
    for (int r = base_[x]; r < base_[x + 1]; ++r) {
      std::uint32_t* first = bySequence_.data() + static_cast<std::size_t>(r) * stride;
      const LibraryEntry* const entries = entries_.get() + start_[r];
      const std::uint32_t count = static_cast<std::uint32_t>(start_[r + 1] - start_[r]);
      std::uint32_t e = 0;
      for (int y = 0; y <= n; ++y) {
        while (e < count && entries[e].seq < y) ++e;
        first[y] = e;
      }
    }
  };
  forEachItem(static_cast<std::size_t>(n), threads, indexSequence);
}

void PairLibrary::assign(std::vector<std::size_t> start, std::unique_ptr<LibraryEntry[]> entries,
                         int threads) {
  start_ = std::move(start);
  entries_ = std::move(entries);
  index(threads);
}

void PairLibrary::assign(std::vector<std::vector<LibraryEntry>> lists) {
  start_.assign(lists.size() + 1, 0);
  std::size_t total = 0;
  for (const auto& list : lists) total += list.size();
  entries_.reset(new LibraryEntry[total]);
  for (std::size_t r = 0; r < lists.size(); ++r) {
    std::vector<LibraryEntry>& list = lists[r];
    const auto before = [](const LibraryEntry& u, const LibraryEntry& v) {
      return u.seq != v.seq ? u.seq < v.seq : u.pos < v.pos;
    };
    // The library's own lists come in order already.
    if (!std::is_sorted(list.begin(), list.end(), before))
      std::sort(list.begin(), list.end(), before);
    std::copy(list.begin(), list.end(), entries_.get() + start_[r]);
    start_[r + 1] = start_[r] + list.size();
    std::vector<LibraryEntry>().swap(list);
  }
  index(1);
}

namespace {

// Aligns x with every later y that partners[x] lists, or with every later sequence where
// `partners` is null.
PairAlignments alignListedPairs(const std::vector<std::string>& sequences, const ScoreModel& model,
                                const std::vector<std::vector<int>>* partners, int threads) {
  PairAlignments out;
  const int n = static_cast<int>(sequences.size());
  out.n = n;
  out.aligned.assign(static_cast<std::size_t>(n),
                     std::vector<std::vector<int>>(static_cast<std::size_t>(n)));
  out.weight.assign(static_cast<std::size_t>(n) * n, 0.0f);
  GapCosts gaps = model.gaps();
  gaps.terminalStart = true;
  gaps.terminalEnd = true;
  const ScoreModel pairModel = model.withGaps(gaps);
  // Pairs of tables up to this size run up to kBatchLanes at a time through the batch kernel,
  // whose traceback of a batch then stays within 16 MB (a thread's batch tables are kept until
  // every pair is done); larger ones go one by one.
  constexpr std::size_t kBatchCells = std::size_t{1} << 20;
  // Every sequence's one-row profile, made once (on the pool) for all its pairs.
  std::vector<std::unique_ptr<Profile>> profiles(static_cast<std::size_t>(n));
  const auto makeProfile = [&](std::size_t item, int) {
    if (!sequences[item].empty())
      profiles[item] = std::make_unique<Profile>(sequences[item], 1.0f, pairModel);
  };
  forEachItem(static_cast<std::size_t>(n), threads, makeProfile);
  // One set of batch tables per thread, reused from batch to batch.
  const int workers = itemThreads(static_cast<std::size_t>(n), threads);
  std::vector<BatchWorkspace> workspaces(static_cast<std::size_t>(workers));
  // Item x aligns x with every later sequence and writes only those pairs' cells. The later
  // sequences go into batches shortest first, so that the lanes of a batch are of about one
  // length (a batch runs as wide as its longest lane); each pair's alignment is its own whatever
  // its batch.
  const auto row = [&](std::size_t item, int thread) {
    const int x = static_cast<int>(item);
    const std::size_t lx = sequences[x].size();
    const auto record = [&](int y, const Alignment& al) {
      std::vector<int>& xy = out.aligned[x][y];
      std::vector<int>& yx = out.aligned[y][x];
      int p = 0;
      int q = 0;
      int both = 0;
      int same = 0;
      for (const Step step : al.path) {
        // A '-' of the input is a column of its own row, never a residue of a pair.
        if (step == Step::kBoth && sequences[x][p] != '-' && sequences[y][q] != '-') {
          xy[p] = q;
          yx[q] = p;
          ++both;
          same += sequences[x][p] == sequences[y][q];
        }
        p += step != Step::kBOnly;
        q += step != Step::kAOnly;
      }
      const float w = both > 0 ? static_cast<float>(same) / static_cast<float>(both) : 0.0f;
      out.weight[static_cast<std::size_t>(x) * n + y] = w;
      out.weight[static_cast<std::size_t>(y) * n + x] = w;
    };
    std::vector<int> batch;
    std::vector<const Profile*> batchRows;
    const auto flush = [&]() {
      if (batch.empty()) return;
      const std::vector<Alignment> done =
          alignSequenceBatch(sequences[x], *profiles[item], batchRows, pairModel,
                             BatchKernel::kWidest, &workspaces[static_cast<std::size_t>(thread)]);
      for (std::size_t k = 0; k < batch.size(); ++k) record(batch[k], done[k]);
      batch.clear();
      batchRows.clear();
    };
    std::vector<int> later;
    if (partners) {
      for (const int y : (*partners)[item])
        if (y > x) later.push_back(y);
    } else {
      later.reserve(static_cast<std::size_t>(n - x));
      for (int y = x + 1; y < n; ++y) later.push_back(y);
    }
    std::stable_sort(later.begin(), later.end(), [&sequences](int u, int v) {
      return sequences[u].size() < sequences[v].size();
    });
    for (const int y : later) {
      out.aligned[x][y].assign(lx, -1);
      out.aligned[y][x].assign(sequences[y].size(), -1);
      if (sequences[x].empty() || sequences[y].empty()) continue;
      if (lx * (sequences[y].size() + 1) <= kBatchCells) {
        batch.push_back(y);
        batchRows.push_back(profiles[static_cast<std::size_t>(y)].get());
        if (static_cast<int>(batch.size()) == kBatchLanes) flush();
        continue;
      }
      record(y, alignProfiles(*profiles[item], *profiles[static_cast<std::size_t>(y)], pairModel));
    }
    flush();
  };
  forEachItem(static_cast<std::size_t>(n), threads, row);
  return out;
}

}  // namespace

PairAlignments alignPairs(const std::vector<std::string>& sequences, const ScoreModel& model,
                          int threads) {
  return alignListedPairs(sequences, model, nullptr, threads);
}

PairAlignments alignPairs(const std::vector<std::string>& sequences, const ScoreModel& model,
                          const std::vector<std::vector<int>>& partners, int threads) {
  return alignListedPairs(sequences, model, &partners, threads);
}

PairLibrary directLibrary(const PairAlignments& pairs, const std::vector<int>& lengths) {
  PairLibrary library(lengths);
  const int n = pairs.n;
  std::vector<std::vector<LibraryEntry>> lists;
  for (int x = 0; x < n; ++x) {
    for (int p = 0; p < lengths[x]; ++p) {
      std::vector<LibraryEntry> list;
      for (int y = 0; y < n; ++y) {
        if (y == x) continue;
        const int q = pairs.aligned[x][y][p];
        const float w = pairs.weight[static_cast<std::size_t>(x) * n + y];
        if (q >= 0 && w > 0) list.push_back({y, q, w});
      }
      lists.push_back(std::move(list));
    }
  }
  library.assign(std::move(lists));
  return library;
}

namespace {

// A kept weight on its way to the library: residue p of one sequence with residue q of another.
struct Cell {
  int p;
  int q;
  float weight;
};

// What the transformation of sequence x hands on: x's residues with the later sequences' (own),
// and the later sequences' residues with x's (later).
struct SequenceCells {
  // own[ownStart[p] .. ownStart[p + 1]): the entries of x's residue p with every later sequence,
  // by sequence and then position, as the library lists them.
  std::vector<std::size_t> ownStart;
  std::vector<LibraryEntry> own;
  // later[laterStart[y] .. laterStart[y + 1]) for y > x: {y's position, x's position, weight},
  // by y's position and then x's.
  std::vector<std::size_t> laterStart;
  std::vector<Cell> later;
};

// One thread's tables, kept from one sequence to the next: `sum` holds a cell for every residue
// of the family, then a spare cell for each sequence (64 apart, each with a word of `touched` to
// itself) that takes the terms adding nothing; a bit of `touched` marks each residue's cell that
// took a weight. The residues' cells and bits are back to zero after every residue; the spares
// are never read.
struct Scratch {
  std::vector<float> sum;
  std::vector<std::uint64_t> touched;
  std::vector<std::vector<Cell>> raw;  // raw[y]: the sums of x's residues with y's, by x's position
  std::vector<Cell>
      sorted;  // one residue's row of cells, then one later sequence's cells by its positions
  std::vector<int> first;  // the counting sort's first cell of each position
};

}  // namespace

// The sums of the pair (x, y) are those of the pair (y, x) term for term (the pairwise
// alignments are mutual), so sequence x makes the cells of every pair (x, y) with y > x, for
// both sides. It takes its residues one at a time: residue p's sums with the residues of all the
// later sequences gather in one table, the direct pairs first and then each third sequence z in
// increasing order, whose row for the residue k that p meets lists where k meets every other
// sequence. Each cell thus adds its terms in the order of the formula, and every sum is the same
// for any number of threads.
PairLibrary consistentLibrary(const PairAlignments& pairs, const std::vector<int>& lengths,
                              float keep, int threads, const std::vector<int>& thirds,
                              bool product) {
  PairLibrary library(lengths);
  const int n = pairs.n;
  const std::size_t un = static_cast<std::size_t>(n);
  std::vector<int> zs = thirds;
  if (zs.empty()) {
    for (int z = 0; z < n; ++z) zs.push_back(z);
  }
  std::vector<int> base(un + 1, 0);
  for (int x = 0; x < n; ++x) base[x + 1] = base[x] + lengths[x];
  const std::size_t residues = static_cast<std::size_t>(base[n]);
  const std::size_t spares = (residues + 63) / 64 * 64;  // the first spare cell
  const auto spare = [spares](int y) { return static_cast<int>(spares) + 64 * y; };
  const float scale = product ? (n > 0 ? 1.0f / static_cast<float>(n) : 1.0f)
                              : (n > 1 ? 1.0f / static_cast<float>(n - 1) : 1.0f);
  const bool cells = !pairs.cellWeight.empty();
  const float own = product ? 2.0f : 1.0f;
  const auto each = [&](const std::function<void(std::size_t, int)>& body) {
    forEachItem(un, threads, body);
  };

  // at[r * n + y]: the cell (the family's residue number) of the residue of sequence y that
  // residue r is aligned with, or y's spare cell where r meets a gap, where the pair weighs
  // nothing, and in r's own sequence: one row per residue, one block per sequence. (Not cleared:
  // the pool writes every cell, and so touches its pages first, as it does the library's.)
  // With weights by residue pair, cw[r * n + y] is the weight of the pair at[r * n + y] names
  // (0 at a spare cell).
  std::unique_ptr<int[]> at(new int[residues * un]);
  preferHugePages(at.get(), residues * un * sizeof(int));
  std::unique_ptr<float[]> cw(cells ? new float[residues * un] : nullptr);
  if (cells) preferHugePages(cw.get(), residues * un * sizeof(float));
  each([&](std::size_t item, int) {
    const int x = static_cast<int>(item);
    for (int p = 0; p < lengths[x]; ++p) {
      const std::size_t r = static_cast<std::size_t>(base[x] + p);
      int* row = at.get() + r * un;
      for (int y = 0; y < n; ++y) {
        const int q = y == x ? -1 : pairs.aligned[x][y][p];
        const float w = q < 0 ? 0.0f : cells ? pairs.cellWeight[x][y][p] : pairs.weight[item * un + y];
        row[y] = q >= 0 && w > 0 ? base[y] + q : spare(y);
        if (cells) cw[r * un + static_cast<std::size_t>(y)] = q >= 0 && w > 0 ? w : 0.0f;
      }
    }
  });

  std::vector<SequenceCells> made(un);
  std::vector<Scratch> scratch(static_cast<std::size_t>(itemThreads(un, threads)));
  each([&](std::size_t item, int thread) {
    const int x = static_cast<int>(item);
    const int lx = lengths[x];
    Scratch& s = scratch[static_cast<std::size_t>(thread)];
    if (s.sum.empty()) {
      s.sum.assign(spares + 64 * un, 0.0f);
      s.touched.assign(spares / 64 + un, 0);
      s.raw.resize(un);
    }
    float* sum = s.sum.data();
    std::uint64_t* touched = s.touched.data();
    const auto add = [sum, touched](int cell, float w) {
      sum[cell] += w;
      const auto c = static_cast<unsigned>(cell);
      touched[c / 64] |= std::uint64_t{1} << (c % 64);
    };
    for (int y = x + 1; y < n; ++y) s.raw[y].clear();
    SequenceCells& out = made[item];
    out.ownStart.assign(static_cast<std::size_t>(lx) + 1, 0);
    const float* wx = pairs.weight.data() + item * un;
    const std::size_t firstWord = static_cast<std::size_t>(base[std::min(x + 1, n)]) / 64;
    const std::size_t endWord = spares / 64;
    for (int p = 0; p < lx; ++p) {
      const int* ax = at.get() + static_cast<std::size_t>(base[x] + p) * un;
      const float* cx = cells ? cw.get() + static_cast<std::size_t>(base[x] + p) * un : nullptr;
      if (cells) {
        for (int y = x + 1; y < n; ++y) add(ax[y], own * cx[y]);
      } else {
        for (int y = x + 1; y < n; ++y) add(ax[y], product ? own * wx[y] : wx[y]);
      }
      // The rows the next residue will read are fetched while this one's are summed.
      const int* next = p + 1 < lx ? ax + un : nullptr;
      for (const int z : zs) {
        if (next && next[z] < static_cast<int>(spares)) {
          const int* row = at.get() + static_cast<std::size_t>(next[z]) * un;
          for (const int* line = row + x + 1; line < row + n; line += 64 / sizeof(int))
            __builtin_prefetch(line);
        }
        const int k = ax[z];
        if (k >= static_cast<int>(spares)) continue;  // a gap, no weight, or z == x
        const float wxz = cells ? cx[z] : wx[z];
        const int* az = at.get() + static_cast<std::size_t>(k) * un;
        const float* wz = cells ? cw.get() + static_cast<std::size_t>(k) * un
                                : pairs.weight.data() + static_cast<std::size_t>(z) * un;
        // z's own column holds its spare, so z == y adds nothing, like every gap.
        if (product) {
          for (int y = x + 1; y < n; ++y) add(az[y], wxz * wz[y]);
        } else {
          for (int y = x + 1; y < n; ++y) add(az[y], std::min(wxz, wz[y]));
        }
      }
      // The touched cells in increasing order are p's sums by sequence and then position.
      // Each later sequence's run of them is a row of the table: its heavy cells stay.
      int y = x + 1;
      s.sorted.clear();
      std::size_t rowFirst = 0;
      const auto closeRow = [&]() {
        float top = 0;
        for (std::size_t c = rowFirst; c < s.sorted.size(); ++c)
          top = std::max(top, s.sorted[c].weight);
        for (std::size_t c = rowFirst; c < s.sorted.size(); ++c) {
          const Cell& cell = s.sorted[c];
          if (cell.weight >= keep * top) out.own.push_back({y, cell.q, cell.weight * scale});
          s.raw[y].push_back(cell);
        }
        rowFirst = s.sorted.size();
      };
      for (std::size_t word = firstWord; word < endWord; ++word) {
        std::uint64_t bits = touched[word];
        if (bits == 0) continue;
        touched[word] = 0;
        for (; bits != 0; bits &= bits - 1) {
          const int cell = static_cast<int>(word * 64) + std::countr_zero(bits);
          while (cell >= base[y + 1]) {
            closeRow();
            ++y;
          }
          s.sorted.push_back({p, cell - base[y], sum[cell]});
          sum[cell] = 0.0f;
        }
      }
      closeRow();
      out.ownStart[p + 1] = out.own.size();
    }
    // The later sequences' side: each y's sums by y's position (a counting sort keeps x's
    // positions in order within one), each of y's residues keeping its heavy ones.
    out.laterStart.assign(un + 1, 0);
    for (int y = x + 1; y < n; ++y) {
      out.laterStart[y] = out.later.size();
      const std::vector<Cell>& raw = s.raw[y];
      const int ly = lengths[y];
      s.first.assign(static_cast<std::size_t>(ly) + 1, 0);
      for (const Cell& c : raw) ++s.first[c.q + 1];
      for (int q = 0; q < ly; ++q) s.first[q + 1] += s.first[q];
      s.sorted.resize(raw.size());
      for (const Cell& c : raw) s.sorted[s.first[c.q]++] = {c.q, c.p, c.weight};
      std::size_t c = 0;
      while (c < s.sorted.size()) {
        std::size_t e = c;
        float top = 0;
        for (; e < s.sorted.size() && s.sorted[e].p == s.sorted[c].p; ++e)
          top = std::max(top, s.sorted[e].weight);
        for (; c < e; ++c) {
          if (s.sorted[c].weight >= keep * top)
            out.later.push_back({s.sorted[c].p, s.sorted[c].q, s.sorted[c].weight * scale});
        }
      }
    }
    out.laterStart[un] = out.later.size();
  });

  // Each residue's list: the earlier sequences' cells (from their own transformation), then
  // its own with the later ones. First the counts, then every list in place.
  at.reset();
  cw.reset();
  std::vector<std::size_t> start(residues + 1, 0);
  each([&](std::size_t item, int) {
    const int x = static_cast<int>(item);
    std::size_t* count = start.data() + base[x] + 1;
    const SequenceCells& own = made[item];
    for (int p = 0; p < lengths[x]; ++p) count[p] = own.ownStart[p + 1] - own.ownStart[p];
    for (int y = 0; y < x; ++y) {
      const SequenceCells& earlier = made[static_cast<std::size_t>(y)];
      for (std::size_t c = earlier.laterStart[x]; c < earlier.laterStart[x + 1]; ++c)
        ++count[earlier.later[c].p];
    }
  });
  for (std::size_t r = 0; r < residues; ++r) start[r + 1] += start[r];
  std::unique_ptr<LibraryEntry[]> entries(new LibraryEntry[start[residues]]);
  preferHugePages(entries.get(), start[residues] * sizeof(LibraryEntry));
  each([&](std::size_t item, int) {
    const int x = static_cast<int>(item);
    std::vector<std::size_t> next(start.begin() + base[x], start.begin() + base[x + 1]);
    for (int y = 0; y < x; ++y) {
      const SequenceCells& earlier = made[static_cast<std::size_t>(y)];
      for (std::size_t c = earlier.laterStart[x]; c < earlier.laterStart[x + 1]; ++c) {
        const Cell& cell = earlier.later[c];
        entries[next[cell.p]++] = {y, cell.q, cell.weight};
      }
    }
    SequenceCells& own = made[item];
    for (int p = 0; p < lengths[x]; ++p) {
      std::copy(own.own.begin() + static_cast<std::ptrdiff_t>(own.ownStart[p]),
                own.own.begin() + static_cast<std::ptrdiff_t>(own.ownStart[p + 1]),
                entries.get() + next[p]);
    }
    std::vector<LibraryEntry>().swap(own.own);
  });
  // The cells are let go on the pool too: one thread freeing them all would take longer than
  // their placing.
  each([&](std::size_t item, int) { std::vector<Cell>().swap(made[item].later); });
  library.assign(std::move(start), std::move(entries), threads);
  return library;
}

namespace {

// Up to `count` of n members spread over the family by `distance`: the one of the least total
// distance to the others first, then each time the one whose distance to the nearest chosen is
// greatest (ties to the lower number), in the order chosen.
template <typename Distance>
std::vector<int> farthestFirst(int n, int count, const Distance& distance) {
  std::vector<int> chosen;
  if (count <= 0 || n <= 0) return chosen;
  int pick = 0;
  double least = 0;
  for (int x = 0; x < n; ++x) {
    double sum = 0;
    for (int y = 0; y < n; ++y) sum += y == x ? 0.0 : distance(x, y);
    if (x == 0 || sum < least) {
      least = sum;
      pick = x;
    }
  }
  // nearest[x]: x's distance to the nearest member chosen.
  std::vector<float> nearest(static_cast<std::size_t>(n), std::numeric_limits<float>::infinity());
  std::vector<bool> taken(static_cast<std::size_t>(n), false);
  while (pick >= 0 && static_cast<int>(chosen.size()) < count) {
    chosen.push_back(pick);
    taken[pick] = true;
    for (int x = 0; x < n; ++x) {
      if (!taken[x]) nearest[x] = std::min(nearest[x], distance(x, pick));
    }
    pick = -1;
    for (int x = 0; x < n; ++x) {
      if (!taken[x] && (pick < 0 || nearest[x] > nearest[pick])) pick = x;
    }
  }
  return chosen;
}

}  // namespace

std::vector<int> spreadThirds(const PairAlignments& pairs, int count) {
  const int n = pairs.n;
  std::vector<int> chosen;
  if (count <= 0 || count >= n) {
    for (int z = 0; z < n; ++z) chosen.push_back(z);
    return chosen;
  }
  // The identities, as distances: the highest mean identity is the least total distance.
  chosen = farthestFirst(
      n, count, [&](int x, int y) { return -pairs.weight[static_cast<std::size_t>(x) * n + y]; });
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

std::vector<int> libraryHubs(const std::vector<float>& distances, int n, int hubs) {
  const std::size_t un = static_cast<std::size_t>(std::max(n, 0));
  return farthestFirst(
      n, hubs, [&](int x, int y) { return distances[static_cast<std::size_t>(x) * un + y]; });
}

std::vector<std::vector<int>> libraryPartners(const std::vector<float>& distances, int n,
                                              int nearest, int hubs, const GuideTree* tree,
                                              int perJoin) {
  const std::size_t un = static_cast<std::size_t>(std::max(n, 0));
  std::vector<std::vector<int>> partners(un);
  const auto d = [&](int x, int y) { return distances[static_cast<std::size_t>(x) * un + y]; };
  const auto link = [&](int x, int y) {
    if (x == y) return;
    partners[x].push_back(y);
    partners[y].push_back(x);
  };
  std::vector<int> order;
  const int near = std::min(std::max(nearest, 0), n - 1);
  for (int x = 0; x < n && near > 0; ++x) {
    order.clear();
    for (int y = 0; y < n; ++y)
      if (y != x) order.push_back(y);
    const auto closer = [&](int a, int b) {
      return d(x, a) != d(x, b) ? d(x, a) < d(x, b) : a < b;
    };
    std::partial_sort(order.begin(), order.begin() + near, order.end(), closer);
    for (int k = 0; k < near; ++k) link(x, order[k]);
  }
  const std::vector<int> chosen = libraryHubs(distances, n, hubs);
  for (const int h : chosen) {
    for (int x = 0; x < n; ++x) link(x, h);
  }
  if (tree && perJoin > 0 && n > 1) {
    // The members of every node, children before parents.
    std::vector<std::vector<int>> members(tree->nodes.size());
    for (std::size_t v = 0; v < tree->nodes.size(); ++v) {
      const TreeNode& node = tree->nodes[v];
      if (node.left < 0) {
        members[v].push_back(static_cast<int>(v));
        continue;
      }
      const std::vector<int>* small = &members[node.left];
      const std::vector<int>* large = &members[node.right];
      if (small->size() > large->size()) std::swap(small, large);
      // Each member of the smaller side with its nearest across, the nearest such pairs kept.
      std::vector<std::pair<float, std::pair<int, int>>> across;
      for (const int x : *small) {
        int best = (*large)[0];
        for (const int y : *large) {
          if (d(x, y) < d(x, best) || (d(x, y) == d(x, best) && y < best)) best = y;
        }
        across.push_back({d(x, best), {x, best}});
      }
      const std::size_t keep = std::min(across.size(), static_cast<std::size_t>(perJoin));
      std::partial_sort(across.begin(), across.begin() + static_cast<std::ptrdiff_t>(keep),
                        across.end());
      for (std::size_t k = 0; k < keep; ++k) link(across[k].second.first, across[k].second.second);
      members[v] = members[node.left];
      members[v].insert(members[v].end(), members[node.right].begin(), members[node.right].end());
      std::vector<int>().swap(members[node.left]);
      std::vector<int>().swap(members[node.right]);
    }
  }
  for (std::vector<int>& list : partners) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return partners;
}

PairLibrary sparseConsistentLibrary(const PairAlignments& pairs, const std::vector<int>& lengths,
                                    const std::vector<std::vector<int>>& partners, float keep,
                                    int threads, bool product) {
  // Asks for every cache line of `v`.
  const auto fetch = [](const auto& v) {
    const char* const first = reinterpret_cast<const char*>(v.data());
    const char* const last = first + v.size() * sizeof(v[0]);
    for (const char* line = first; line < last; line += 64) __builtin_prefetch(line);
  };
  PairLibrary library(lengths);
  const int n = pairs.n;
  const std::size_t un = static_cast<std::size_t>(n);
  std::vector<int> base(un + 1, 0);
  for (int x = 0; x < n; ++x) base[x + 1] = base[x] + lengths[x];
  const auto w = [&](int x, int y) { return pairs.weight[static_cast<std::size_t>(x) * un + y]; };
  const bool byCell = !pairs.cellWeight.empty();
  // Each pair (x, y), x < y, is transformed once, by x: both sides' sums are the same terms in
  // the same order (the alignments and weights of a pair are the same read from either side).
  // made[x].own[j] holds x's residues' kept entries with its j-th later partner, from
  // ownStart[j][p] for residue p; mirror[j] that partner's residues' entries with x, from
  // mirrorStart[j][q] for its residue q.
  struct PairRows {
    std::size_t first = 0;  // the first later partner's place in partners[x]
    std::vector<std::vector<LibraryEntry>> own, mirror;
    std::vector<std::vector<std::uint32_t>> ownStart, mirrorStart;
  };
  std::vector<PairRows> made(un);
  const auto transform = [&](std::size_t item, int) {
    const int x = static_cast<int>(item);
    const std::vector<int>& mine = partners[item];
    PairRows& out = made[item];
    out.first = static_cast<std::size_t>(std::upper_bound(mine.begin(), mine.end(), x) -
                                         mine.begin());
    const std::size_t later = mine.size() - out.first;
    out.own.resize(later);
    out.ownStart.resize(later);
    out.mirror.resize(later);
    out.mirrorStart.resize(later);
    // The third sequences of each pair (x, y): the partners the two share.
    std::vector<std::vector<int>> common(mine.size());
    for (std::size_t k = out.first; k < mine.size(); ++k) {
      const int y = mine[k];
      const std::vector<int>& theirs = partners[static_cast<std::size_t>(y)];
      std::set_intersection(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                            std::back_inserter(common[k]));
      std::erase_if(common[k], [&](int z) { return z == x || z == y; });
    }
    const std::size_t lx = static_cast<std::size_t>(lengths[x]);
    // Pair by pair, each pair's terms gather by x's position (the direct one, then z by z, so
    // that each alignment is read in order); then each of x's residues takes its kept sums
    // with y, and each of y's its kept sums with x. A residue's terms meet a few positions of y
    // at most, each summed as it comes: sumPos[p * slots + j] is the j-th position residue p
    // met and sum[...] its sum so far, in the order of the terms.
    std::vector<int> sumPos;
    std::vector<float> sum;
    std::vector<int> filled;
    std::vector<Cell> raw;
    std::vector<std::uint32_t> byQ;
    for (std::size_t k = out.first; k < mine.size(); ++k) {
      const int y = mine[k];
      const std::size_t slots = 1 + common[k].size();
      sumPos.resize(lx * slots);
      sum.resize(lx * slots);
      filled.assign(lx, 0);
      const auto put = [&](std::size_t p, int q, float weight) {
        int* const at = sumPos.data() + p * slots;
        float* const to = sum.data() + p * slots;
        const int m = filled[p];
        for (int j = 0; j < m; ++j) {
          if (at[j] == q) {
            to[j] += weight;
            return;
          }
        }
        at[m] = q;
        to[m] = weight;
        filled[p] = m + 1;
      };
      const float own = product ? 2.0f : 1.0f;
      // Each third sequence's alignment with y is fetched while the one before is read: they
      // lie all over the memory, and little of them is in the cache.
      if (!common[k].empty()) {
        fetch(pairs.aligned[common[k][0]][y]);
        if (byCell) fetch(pairs.cellWeight[common[k][0]][y]);
      }
      if (byCell) {
        // Weights by residue pair: each term from the two pairs' own weights.
        const std::vector<int>& xy = pairs.aligned[x][y];
        const std::vector<float>& cxy = pairs.cellWeight[x][y];
        for (std::size_t p = 0; p < lx; ++p)
          if (xy[p] >= 0 && cxy[p] > 0) put(p, xy[p], own * cxy[p]);
        for (std::size_t c = 0; c < common[k].size(); ++c) {
          const int z = common[k][c];
          if (c + 1 < common[k].size()) {
            fetch(pairs.aligned[common[k][c + 1]][y]);
            fetch(pairs.cellWeight[common[k][c + 1]][y]);
          }
          const std::vector<int>& xz = pairs.aligned[x][z];
          const std::vector<int>& zy = pairs.aligned[z][y];
          const std::vector<float>& cxz = pairs.cellWeight[x][z];
          const std::vector<float>& czy = pairs.cellWeight[z][y];
          for (std::size_t p = 0; p < lx; ++p) {
            const int at = xz[p];
            if (at < 0 || !(cxz[p] > 0)) continue;
            const std::size_t k2 = static_cast<std::size_t>(at);
            const int q = zy[k2];
            if (q >= 0 && czy[k2] > 0)
              put(p, q, product ? cxz[p] * czy[k2] : std::min(cxz[p], czy[k2]));
          }
        }
      } else {
        if (w(x, y) > 0) {
          const std::vector<int>& xy = pairs.aligned[x][y];
          for (std::size_t p = 0; p < lx; ++p)
            if (xy[p] >= 0) put(p, xy[p], product ? own * w(x, y) : w(x, y));
        }
        for (std::size_t c = 0; c < common[k].size(); ++c) {
          const int z = common[k][c];
          if (c + 1 < common[k].size()) fetch(pairs.aligned[common[k][c + 1]][y]);
          const float wxz = w(x, z);
          const float wzy = w(z, y);
          if (wxz <= 0 || wzy <= 0) continue;
          const float term = product ? wxz * wzy : std::min(wxz, wzy);
          const std::vector<int>& xz = pairs.aligned[x][z];
          const std::vector<int>& zy = pairs.aligned[z][y];
          for (std::size_t p = 0; p < lx; ++p) {
            const int at = xz[p];
            if (at < 0) continue;
            const int q = zy[static_cast<std::size_t>(at)];
            if (q >= 0) put(p, q, term);
          }
        }
      }
      // The product form counts the pair's own weight for z = x and z = y.
      const float scale = 1.0f / static_cast<float>(product ? slots + 1 : slots);
      std::vector<LibraryEntry>& row = out.own[k - out.first];
      std::vector<std::uint32_t>& first = out.ownStart[k - out.first];
      first.assign(lx + 1, 0);
      raw.clear();
      for (std::size_t p = 0; p < lx; ++p) {
        int* const at = sumPos.data() + p * slots;
        float* const to = sum.data() + p * slots;
        const std::size_t m = static_cast<std::size_t>(filled[p]);
        // The positions in increasing order (a few, all different: an insertion sort).
        for (std::size_t c = 1; c < m; ++c) {
          const int q = at[c];
          const float s = to[c];
          std::size_t j = c;
          for (; j > 0 && at[j - 1] > q; --j) {
            at[j] = at[j - 1];
            to[j] = to[j - 1];
          }
          at[j] = q;
          to[j] = s;
        }
        float top = 0;
        for (std::size_t c = 0; c < m; ++c) top = std::max(top, to[c]);
        for (std::size_t c = 0; c < m; ++c) {
          if (to[c] >= keep * top) row.push_back({y, at[c], to[c] * scale});
          raw.push_back({static_cast<int>(p), at[c], to[c]});
        }
        first[p + 1] = static_cast<std::uint32_t>(row.size());
      }
      // y's side: the same sums by y's position (a counting sort keeps x's positions in order
      // within one), each of y's residues keeping its heavy ones.
      const std::size_t ly = static_cast<std::size_t>(lengths[y]);
      byQ.assign(ly + 1, 0);
      for (const Cell& c : raw) ++byQ[static_cast<std::size_t>(c.q) + 1];
      for (std::size_t q = 0; q < ly; ++q) byQ[q + 1] += byQ[q];
      std::vector<std::uint32_t>& mirrorFirst = out.mirrorStart[k - out.first];
      mirrorFirst = byQ;
      std::vector<LibraryEntry>& mirror = out.mirror[k - out.first];
      mirror.resize(raw.size());
      for (const Cell& c : raw) mirror[byQ[static_cast<std::size_t>(c.q)]++] = {x, c.p, c.weight};
      std::size_t kept = 0;
      for (std::size_t q = 0; q < ly; ++q) {
        const std::size_t b = mirrorFirst[q];
        const std::size_t e = mirrorFirst[q + 1];
        float top = 0;
        for (std::size_t c = b; c < e; ++c) top = std::max(top, mirror[c].weight);
        mirrorFirst[q] = static_cast<std::uint32_t>(kept);
        for (std::size_t c = b; c < e; ++c) {
          if (mirror[c].weight >= keep * top)
            mirror[kept++] = {x, mirror[c].pos, mirror[c].weight * scale};
        }
      }
      mirrorFirst[ly] = static_cast<std::uint32_t>(kept);
      mirror.resize(kept);
    }
  };
  const auto each = [&](const std::function<void(std::size_t, int)>& body) {
    forEachItem(un, threads, body);
  };
  each(transform);
  const std::size_t residues = static_cast<std::size_t>(base[n]);
  // Each residue's list: the earlier partners' entries (from their transformation), then its
  // own with the later ones. earlier[y]: y's earlier partners x with the place of y among x's
  // later partners.
  std::vector<std::vector<std::pair<int, std::size_t>>> earlier(un);
  each([&](std::size_t item, int) {
    const int y = static_cast<int>(item);
    for (const int x : partners[item]) {
      if (x >= y) break;
      const std::vector<int>& theirs = partners[static_cast<std::size_t>(x)];
      const std::size_t k = static_cast<std::size_t>(
          std::lower_bound(theirs.begin(), theirs.end(), y) - theirs.begin());
      earlier[item].push_back({x, k - made[static_cast<std::size_t>(x)].first});
    }
  });
  std::vector<std::size_t> start(residues + 1, 0);
  each([&](std::size_t item, int) {
    const int y = static_cast<int>(item);
    std::size_t* count = start.data() + base[y] + 1;
    for (const auto& [x, j] : earlier[item]) {
      const std::vector<std::uint32_t>& first = made[static_cast<std::size_t>(x)].mirrorStart[j];
      for (int q = 0; q < lengths[y]; ++q) count[q] += first[q + 1] - first[q];
    }
    for (const std::vector<std::uint32_t>& first : made[item].ownStart) {
      for (int q = 0; q < lengths[y]; ++q) count[q] += first[q + 1] - first[q];
    }
  });
  for (std::size_t r = 0; r < residues; ++r) start[r + 1] += start[r];
  std::unique_ptr<LibraryEntry[]> entries(new LibraryEntry[start[residues]]);
  // Placed on the pool: one thread placing them all would take a good share of the
  // transformation's time.
  each([&](std::size_t item, int) {
    const int y = static_cast<int>(item);
    const PairRows& mineRows = made[item];
    for (int q = 0; q < lengths[y]; ++q) {
      LibraryEntry* to = entries.get() + start[static_cast<std::size_t>(base[y] + q)];
      for (const auto& [x, j] : earlier[item]) {
        const PairRows& theirs = made[static_cast<std::size_t>(x)];
        const std::vector<std::uint32_t>& first = theirs.mirrorStart[j];
        to = std::copy(theirs.mirror[j].begin() + first[q], theirs.mirror[j].begin() + first[q + 1],
                       to);
      }
      for (std::size_t j = 0; j < mineRows.own.size(); ++j) {
        const std::vector<std::uint32_t>& first = mineRows.ownStart[j];
        to = std::copy(mineRows.own[j].begin() + first[q], mineRows.own[j].begin() + first[q + 1],
                       to);
      }
    }
  });
  each([&](std::size_t item, int) {
    std::vector<std::vector<LibraryEntry>>().swap(made[item].own);
    std::vector<std::vector<LibraryEntry>>().swap(made[item].mirror);
  });
  library.assignUnindexed(std::move(start), std::move(entries));
  return library;
}

}  // namespace zorvi::profile
