#include "align/profile/pair_library.h"

#include <algorithm>

#include "align/profile/profile.h"
#include "align/profile/profile_dp.h"
#include "align/profile/sequence_batch_dp.h"
#include "run/thread_pool.h"

namespace zorvi::profile {

PairLibrary::PairLibrary(const std::vector<int>& lengths) {
  for (const int l : lengths) base_.push_back(base_.back() + l);
  start_.assign(static_cast<std::size_t>(base_.back()) + 1, 0);
}

float PairLibrary::weight(int x, int p, int y, int q) const {
  const LibraryEntry* b = begin(x, p);
  const LibraryEntry* e = end(x, p);
  const LibraryEntry* at = std::lower_bound(b, e, LibraryEntry{y, q, 0}, [](const LibraryEntry& u, const LibraryEntry& v) {
    return u.seq != v.seq ? u.seq < v.seq : u.pos < v.pos;
  });
  return at != e && at->seq == y && at->pos == q ? at->weight : 0.0f;
}

void PairLibrary::assign(std::vector<std::vector<LibraryEntry>> lists) {
  start_.assign(lists.size() + 1, 0);
  std::size_t total = 0;
  for (const auto& list : lists) total += list.size();
  entries_.clear();
  entries_.reserve(total);
  for (std::size_t r = 0; r < lists.size(); ++r) {
    std::vector<LibraryEntry>& list = lists[r];
    const auto before = [](const LibraryEntry& u, const LibraryEntry& v) {
      return u.seq != v.seq ? u.seq < v.seq : u.pos < v.pos;
    };
    // The library's own lists come in order already.
    if (!std::is_sorted(list.begin(), list.end(), before)) std::sort(list.begin(), list.end(), before);
    entries_.insert(entries_.end(), list.begin(), list.end());
    start_[r + 1] = entries_.size();
    std::vector<LibraryEntry>().swap(list);
  }
}

PairAlignments alignPairs(const std::vector<std::string>& sequences, const ScoreModel& model,
                          int threads) {
  PairAlignments out;
  const int n = static_cast<int>(sequences.size());
  out.n = n;
  out.aligned.assign(static_cast<std::size_t>(n), std::vector<std::vector<int>>(static_cast<std::size_t>(n)));
  out.weight.assign(static_cast<std::size_t>(n) * n, 0.0f);
  GapCosts gaps = model.gaps();
  gaps.terminalStart = true;
  gaps.terminalEnd = true;
  const ScoreModel pairModel = model.withGaps(gaps);
  // Pairs of tables up to this size run kBatchLanes at a time through the batch kernel, whose
  // traceback of a batch then stays within a few megabytes; larger ones go one by one.
  constexpr std::size_t kBatchCells = std::size_t{1} << 20;
  // Item x aligns x with every later sequence and writes only those pairs' cells.
  const auto row = [&](std::size_t item, int) {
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
    std::vector<const std::string*> batchRows;
    const auto flush = [&]() {
      if (batch.empty()) return;
      const std::vector<Alignment> done = alignSequenceBatch(sequences[x], batchRows, pairModel);
      for (std::size_t k = 0; k < batch.size(); ++k) record(batch[k], done[k]);
      batch.clear();
      batchRows.clear();
    };
    for (int y = x + 1; y < n; ++y) {
      out.aligned[x][y].assign(lx, -1);
      out.aligned[y][x].assign(sequences[y].size(), -1);
      if (sequences[x].empty() || sequences[y].empty()) continue;
      if (lx * (sequences[y].size() + 1) <= kBatchCells) {
        batch.push_back(y);
        batchRows.push_back(&sequences[y]);
        if (static_cast<int>(batch.size()) == kBatchLanes) flush();
        continue;
      }
      const Profile a(sequences[x], 1.0f, pairModel);
      const Profile b(sequences[y], 1.0f, pairModel);
      record(y, alignProfiles(a, b, pairModel));
    }
    flush();
  };
  if (threads > 1 && n > 2) {
    sharedPool(threads).run(static_cast<std::size_t>(n), row);
  } else {
    for (int x = 0; x < n; ++x) row(static_cast<std::size_t>(x), 0);
  }
  return out;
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

// A weight of the consistent library on its way to the lists: residue p of one sequence with
// residue q of another.
struct Cell {
  int p;
  int q;
  float weight;
};

// Appends to `out`, for every row p of the touched cells in increasing p and then q, the cells
// weighing at least `keep` times the heaviest of their row. `rowOf` and `columnOf` read a touched
// cell's row and column, `rows` is the number of rows.
template <typename Row, typename Column>
void keepHeavy(const std::vector<int>& touched, const std::vector<float>& sum, int rows,
               const Row& rowOf, const Column& columnOf, float keep, float scale,
               std::vector<int>& first, std::vector<int>& order, std::vector<Cell>& out) {
  // A counting sort of the cells by row, each row's few cells then sorted by column.
  first.assign(static_cast<std::size_t>(rows) + 1, 0);
  for (const int cell : touched) ++first[rowOf(cell) + 1];
  for (int r = 0; r < rows; ++r) first[r + 1] += first[r];
  order.resize(touched.size());
  std::vector<int> at(first.begin(), first.end() - 1);
  for (const int cell : touched) order[at[rowOf(cell)]++] = cell;
  for (int r = 0; r < rows; ++r) {
    int* from = order.data() + first[r];
    int* to = order.data() + first[r + 1];
    if (from == to) continue;
    std::sort(from, to, [&](int u, int v) { return columnOf(u) < columnOf(v); });
    float top = 0;
    for (const int* c = from; c != to; ++c) top = std::max(top, sum[*c]);
    for (const int* c = from; c != to; ++c) {
      if (sum[*c] >= keep * top) out.push_back({r, columnOf(*c), sum[*c] * scale});
    }
  }
}

}  // namespace

PairLibrary consistentLibrary(const PairAlignments& pairs, const std::vector<int>& lengths,
                              float keep, int threads) {
  PairLibrary library(lengths);
  const int n = pairs.n;
  std::vector<int> base(static_cast<std::size_t>(n) + 1, 0);
  for (int x = 0; x < n; ++x) base[x + 1] = base[x] + lengths[x];
  int longest = 0;
  for (const int l : lengths) longest = std::max(longest, l);
  const float scale = n > 1 ? 1.0f / static_cast<float>(n - 1) : 1.0f;
  // cells[x * n + y]: the kept weights of x's residues with y's, by x's position and then y's.
  std::vector<std::vector<Cell>> cells(static_cast<std::size_t>(n) * n);
  // Item x makes the pairs (x, y) with y > x. Their weights gather in a table of x's by y's
  // positions, the direct pair first and then the third sequences z in increasing order. The
  // pair (y, x) would gather the same terms in the same order (the pairwise alignments are
  // mutual), so one table serves both sides, and every sum is the same for any number of
  // threads.
  const auto fill = [&](std::size_t item, int) {
    const int x = static_cast<int>(item);
    const int lx = lengths[x];
    // Cleared cell by cell after each y, so that only the cells used are ever touched again.
    std::vector<float> sum(static_cast<std::size_t>(lx) * longest, 0.0f);
    std::vector<int> touched;  // cells p * ly + q of the table that hold a weight
    std::vector<int> first;
    std::vector<int> order;
    for (int y = x + 1; y < n; ++y) {
      const int ly = lengths[y];
      touched.clear();
      const auto add = [&](int p, int q, float w) {
        float& cell = sum[static_cast<std::size_t>(p) * ly + q];
        if (cell == 0.0f) touched.push_back(p * ly + q);
        cell += w;
      };
      const float wxy = pairs.weight[static_cast<std::size_t>(x) * n + y];
      if (wxy > 0) {
        const std::vector<int>& xy = pairs.aligned[x][y];
        for (int p = 0; p < lx; ++p) {
          if (xy[p] >= 0) add(p, xy[p], wxy);
        }
      }
      for (int z = 0; z < n; ++z) {
        if (z == x || z == y) continue;
        const float w = std::min(pairs.weight[static_cast<std::size_t>(x) * n + z],
                                 pairs.weight[static_cast<std::size_t>(z) * n + y]);
        if (!(w > 0)) continue;
        const int* xz = pairs.aligned[x][z].data();
        const int* zy = pairs.aligned[z][y].data();
        for (int p = 0; p < lx; ++p) {
          const int k = xz[p];
          if (k < 0) continue;
          const int q = zy[k];
          if (q >= 0) add(p, q, w);
        }
      }
      const auto p = [ly](int cell) { return cell / ly; };
      const auto q = [ly](int cell) { return cell % ly; };
      keepHeavy(touched, sum, lx, p, q, keep, scale, first, order, cells[static_cast<std::size_t>(x) * n + y]);
      keepHeavy(touched, sum, ly, q, p, keep, scale, first, order, cells[static_cast<std::size_t>(y) * n + x]);
      for (const int cell : touched) sum[cell] = 0.0f;
    }
  };
  if (threads > 1 && n > 2) {
    sharedPool(threads).run(static_cast<std::size_t>(n), fill);
  } else {
    for (int x = 0; x < n; ++x) fill(static_cast<std::size_t>(x), 0);
  }
  // Each residue's list: the other sequences in increasing order, each one's positions in order.
  std::vector<std::vector<LibraryEntry>> lists(static_cast<std::size_t>(base[n]));
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      std::vector<Cell>& kept = cells[static_cast<std::size_t>(x) * n + y];
      for (const Cell& c : kept) lists[static_cast<std::size_t>(base[x] + c.p)].push_back({y, c.q, c.weight});
      std::vector<Cell>().swap(kept);
    }
  }
  library.assign(std::move(lists));
  return library;
}

}  // namespace zorvi::profile
