#include "align/profile/kmer_distance.h"

#include <algorithm>

#include "run/thread_pool.h"

namespace zorvi::profile {

namespace {

// Below this many sets the matrix is filled on the calling thread: waking the others would
// cost more than it saves.
constexpr std::size_t kRowsPerThreadedMatrix = 64;

}  // namespace

int kmerLength(Alphabet alphabet) { return alphabet == Alphabet::kDna ? 6 : 3; }

KmerSet kmerSet(const std::string& sequence, const ScoreModel& model, int k) {
  std::vector<int> residues;
  residues.reserve(sequence.size());
  for (const char c : sequence) {
    const int a = model.index(c);
    if (a >= 0) residues.push_back(a);
  }
  KmerSet codes;
  const auto radix = static_cast<std::uint32_t>(model.residueCount());
  // A code must fit 32 bits; with many distinct bytes the k-mers get shorter.
  std::uint64_t span = 1;
  int usable = 0;
  while (usable < k && span * radix <= (std::uint64_t{1} << 32)) {
    span *= radix;
    ++usable;
  }
  if (usable == 0 || residues.size() < static_cast<std::size_t>(usable)) return codes;
  for (std::size_t i = 0; i + usable <= residues.size(); ++i) {
    std::uint32_t code = 0;
    for (int t = 0; t < usable; ++t)
      code = code * radix + static_cast<std::uint32_t>(residues[i + t]);
    codes.push_back(code);
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

float kmerDistance(const KmerSet& a, const KmerSet& b) {
  if (a.empty() && b.empty()) return 0.0f;
  if (a.empty() || b.empty()) return 1.0f;
  std::size_t shared = 0;
  std::size_t i = 0;
  std::size_t j = 0;
  // Both sets are sorted multisets: each code counts min(count in a, count in b) times.
  while (i < a.size() && j < b.size()) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++shared;
      ++i;
      ++j;
    }
  }
  return 1.0f - static_cast<float>(shared) / static_cast<float>(std::min(a.size(), b.size()));
}

std::vector<float> kmerDistanceMatrix(const std::vector<KmerSet>& sets, int threads) {
  const std::size_t n = sets.size();
  std::vector<float> d(n * n, 0.0f);
  std::uint32_t space = 0;
  for (const KmerSet& set : sets) {
    if (!set.empty()) space = std::max(space, set.back() + 1);
  }
  // Each set as (code, count) runs, and for every code the sets that hold it, in order, with
  // their counts: row x then visits only the sets that share a code with it, so its work is
  // the pairs' shared codes rather than every other set's codes (in a family of related
  // members most codes of a set are shared by few of the others).
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> runs(n);
  std::vector<std::size_t> start(static_cast<std::size_t>(space) + 1, 0);
  for (std::size_t x = 0; x < n; ++x) {
    for (const std::uint32_t code : sets[x]) {
      if (runs[x].empty() || runs[x].back().first != code) {
        runs[x].emplace_back(code, 1);
        ++start[code + 1];
      } else {
        ++runs[x].back().second;
      }
    }
  }
  for (std::size_t c = 0; c < space; ++c) start[c + 1] += start[c];
  std::vector<std::pair<std::uint32_t, std::uint32_t>> holders(start[space]);
  {
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t x = 0; x < n; ++x) {
      for (const auto& [code, c] : runs[x]) {
        holders[next[code]++] = {static_cast<std::uint32_t>(x), c};
      }
    }
  }
  // Row x counts its shared codes with every later set into a table of its own thread; the
  // rows write disjoint cells, so any number of threads fills the same matrix.
  const int workers = threads > 1 && n >= kRowsPerThreadedMatrix ? threads : 1;
  ThreadPool* pool = workers > 1 ? &sharedPool(workers) : nullptr;
  std::vector<std::vector<std::uint32_t>> counts(pool ? pool->threads() : 1,
                                                 std::vector<std::uint32_t>(n, 0));
  const auto row = [&](std::size_t x, int thread) {
    std::vector<std::uint32_t>& shared = counts[thread];
    for (const auto& [code, c] : runs[x]) {
      const auto first = holders.begin() + static_cast<std::ptrdiff_t>(start[code]);
      const auto last = holders.begin() + static_cast<std::ptrdiff_t>(start[code + 1]);
      // The holders stand in set order: those after x.
      const auto after = std::upper_bound(
          first, last, x, [](std::size_t at, const auto& h) { return at < h.first; });
      for (auto h = after; h != last; ++h) shared[h->first] += std::min(c, h->second);
    }
    for (std::size_t y = x + 1; y < n; ++y) {
      float v;
      if (sets[x].empty() || sets[y].empty()) {
        v = sets[x].empty() && sets[y].empty() ? 0.0f : 1.0f;
      } else {
        v = 1.0f - static_cast<float>(shared[y]) /
                       static_cast<float>(std::min(sets[x].size(), sets[y].size()));
      }
      shared[y] = 0;
      d[x * n + y] = v;
      d[y * n + x] = v;
    }
  };
  if (pool) {
    pool->run(n, row);
  } else {
    for (std::size_t x = 0; x < n; ++x) row(x, 0);
  }
  return d;
}

}  // namespace zorvi::profile
