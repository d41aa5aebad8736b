#include "align/profile/posterior_library.h"

#include <algorithm>
#include <cstddef>
#include <functional>

#include "run/thread_pool.h"

namespace zorvi::profile {

PairPosteriors pairPosteriors(const std::vector<std::string>& sequences, const ScoreModel& model,
                              const std::vector<float>& odds, const PairHmm& hmm, int threads,
                              const PairAlignments* pairs) {
  PairPosteriors out;
  const int n = static_cast<int>(sequences.size());
  const std::size_t un = static_cast<std::size_t>(n);
  out.n = n;
  out.pair.resize(un * un);
  std::vector<PairHmmWorkspace> workspaces(static_cast<std::size_t>(itemThreads(un, threads)));
  // Item x makes the pairs of x with every later sequence.
  forEachItem(un, threads, [&](std::size_t x, int thread) {
    for (std::size_t y = x + 1; y < un; ++y) {
      // (Pairs a sparse library does not hold have no alignment, and no posteriors either.)
      if (pairs && pairs->aligned[x][y].size() != sequences[x].size()) continue;
      out.pair[x * un + y] = matchPosteriors(sequences[x], sequences[y], model, odds, hmm,
                                             &workspaces[static_cast<std::size_t>(thread)],
                                             pairs ? &pairs->aligned[x][y] : nullptr);
    }
  });
  return out;
}

PairPosteriors onAlignedPairs(const PairPosteriors& posteriors, const PairAlignments& pairs) {
  PairPosteriors out;
  const int n = posteriors.n;
  const std::size_t un = static_cast<std::size_t>(n);
  out.n = n;
  out.pair.resize(un * un);
  for (std::size_t x = 0; x < un; ++x) {
    for (std::size_t y = x + 1; y < un; ++y) {
      const std::vector<int>& xy = pairs.aligned[x][y];
      for (const MatchPosterior& c : posteriors.pair[x * un + y]) {
        if (static_cast<std::size_t>(c.p) < xy.size() && xy[static_cast<std::size_t>(c.p)] == c.q)
          out.pair[x * un + y].push_back(c);
      }
    }
  }
  return out;
}

void weighByPosteriors(PairAlignments& pairs, const PairPosteriors& posteriors) {
  const std::size_t un = static_cast<std::size_t>(pairs.n);
  pairs.cellWeight.assign(un, std::vector<std::vector<float>>(un));
  for (std::size_t x = 0; x < un; ++x) {
    for (std::size_t y = 0; y < un; ++y)
      pairs.cellWeight[x][y].assign(pairs.aligned[x][y].size(), 0.0f);
  }
  for (std::size_t x = 0; x < un; ++x) {
    for (std::size_t y = x + 1; y < un; ++y) {
      const std::vector<int>& xy = pairs.aligned[x][y];
      for (const MatchPosterior& c : posteriors.pair[x * un + y]) {
        if (static_cast<std::size_t>(c.p) < xy.size() && xy[static_cast<std::size_t>(c.p)] == c.q) {
          pairs.cellWeight[x][y][static_cast<std::size_t>(c.p)] = c.prob;
          pairs.cellWeight[y][x][static_cast<std::size_t>(c.q)] = c.prob;
        }
      }
    }
  }
}

PairLibrary posteriorLibrary(const PairPosteriors& posteriors, const std::vector<int>& lengths) {
  PairLibrary library(lengths);
  const int n = posteriors.n;
  const std::size_t un = static_cast<std::size_t>(n);
  std::vector<int> base(un + 1, 0);
  for (int x = 0; x < n; ++x) base[x + 1] = base[x] + lengths[x];
  std::vector<std::vector<LibraryEntry>> lists(static_cast<std::size_t>(base[n]));
  // Residue lists in increasing (seq, pos): for a residue of x, the earlier sequences' pairs come
  // from pairs (y, x) with y < x, taken in increasing y, then x's own pairs with later ones.
  for (int x = 0; x < n; ++x) {
    for (int y = x + 1; y < n; ++y) {
      for (const MatchPosterior& c :
           posteriors.pair[static_cast<std::size_t>(x) * un + static_cast<std::size_t>(y)]) {
        lists[static_cast<std::size_t>(base[x] + c.p)].push_back({y, c.q, c.prob});
        lists[static_cast<std::size_t>(base[y] + c.q)].push_back({x, c.p, c.prob});
      }
    }
  }
  library.assign(std::move(lists));
  return library;
}

namespace {

struct Cell {
  int p;  // a residue of x (own side) or of the later sequence (the other side)
  int q;
  float weight;
};

struct TransformScratch {
  std::vector<float> sum;     // one cell per residue of the family, zero between residues
  std::vector<int> touched;   // the cells that took a term (every term is above zero)
  std::vector<std::vector<Cell>> raw;  // raw[y]: x's sums with y's residues, by x's position
  std::vector<Cell> sorted;
};

struct TransformCells {
  std::vector<std::vector<LibraryEntry>> own;  // own[p]: x's residue p with the later sequences
  // later[y]: {y's position, x's position, weight}, by y's position and then x's.
  std::vector<std::vector<Cell>> later;
};

}  // namespace

PairLibrary transformLibrary(const PairLibrary& direct, Consistency form, float keep,
                             int threads) {
  const int n = direct.sequences();
  const std::size_t un = static_cast<std::size_t>(n);
  std::vector<int> lengths;
  std::vector<int> base(un + 1, 0);
  for (int x = 0; x < n; ++x) {
    lengths.push_back(direct.length(x));
    base[x + 1] = base[x] + direct.length(x);
  }
  PairLibrary library(lengths);
  const std::size_t residues = static_cast<std::size_t>(base[n]);
  const bool product = form == Consistency::kProduct;
  const float own = product ? 2.0f : 1.0f;
  const float scale = product ? (n > 0 ? 1.0f / static_cast<float>(n) : 1.0f)
                              : (n > 1 ? 1.0f / static_cast<float>(n - 1) : 1.0f);
  std::vector<TransformCells> made(un);
  std::vector<TransformScratch> scratch(static_cast<std::size_t>(itemThreads(un, threads)));
  forEachItem(un, threads, [&](std::size_t item, int thread) {
    const int x = static_cast<int>(item);
    TransformScratch& s = scratch[static_cast<std::size_t>(thread)];
    if (s.sum.size() != residues) {
      s.sum.assign(residues, 0.0f);
      s.raw.resize(un);
    }
    for (std::size_t y = item + 1; y < un; ++y) s.raw[y].clear();
    float* const sum = s.sum.data();
    const auto add = [&](int cell, float w) {
      if (!(w > 0.0f)) return;
      if (sum[cell] == 0.0f) s.touched.push_back(cell);
      sum[cell] += w;
    };
    TransformCells& out = made[item];
    out.own.assign(static_cast<std::size_t>(lengths[x]), {});
    for (int p = 0; p < lengths[x]; ++p) {
      for (const LibraryEntry* e = direct.begin(x, p, x + 1); e < direct.end(x, p); ++e)
        add(base[e->seq] + e->pos, own * e->weight);
      for (const LibraryEntry* e = direct.begin(x, p); e < direct.end(x, p); ++e) {
        const float a = e->weight;
        // z's residue lists no residue of z itself, so y != z; y > x leaves x out.
        const LibraryEntry* const last = direct.end(e->seq, e->pos);
        for (const LibraryEntry* f = direct.begin(e->seq, e->pos, x + 1); f < last; ++f)
          add(base[f->seq] + f->pos, product ? a * f->weight : std::min(a, f->weight));
      }
      std::sort(s.touched.begin(), s.touched.end());
      std::vector<LibraryEntry>& list = out.own[static_cast<std::size_t>(p)];
      std::size_t c = 0;
      int y = x + 1;
      while (c < s.touched.size()) {
        while (s.touched[c] >= base[y + 1]) ++y;
        std::size_t e = c;
        float top = 0;
        for (; e < s.touched.size() && s.touched[e] < base[y + 1]; ++e)
          top = std::max(top, sum[s.touched[e]]);
        for (; c < e; ++c) {
          const int cell = s.touched[c];
          const float w = sum[cell];
          if (w >= keep * top) list.push_back({y, cell - base[y], w * scale});
          s.raw[static_cast<std::size_t>(y)].push_back({p, cell - base[y], w});
          sum[cell] = 0.0f;
        }
      }
      s.touched.clear();
    }
    // The later sequences' side: each of their residues keeps its heavy sums with x.
    out.later.assign(un, {});
    for (std::size_t y = item + 1; y < un; ++y) {
      s.sorted = s.raw[y];
      std::stable_sort(s.sorted.begin(), s.sorted.end(),
                       [](const Cell& u, const Cell& v) { return u.q < v.q; });
      std::vector<Cell>& later = out.later[y];
      std::size_t c = 0;
      while (c < s.sorted.size()) {
        std::size_t e = c;
        float top = 0;
        for (; e < s.sorted.size() && s.sorted[e].q == s.sorted[c].q; ++e)
          top = std::max(top, s.sorted[e].weight);
        for (; c < e; ++c) {
          if (s.sorted[c].weight >= keep * top)
            later.push_back({s.sorted[c].q, s.sorted[c].p, s.sorted[c].weight * scale});
        }
      }
    }
  });
  // Each residue's list: the earlier sequences' cells, in increasing sequence, then its own.
  std::vector<std::vector<LibraryEntry>> lists(residues);
  for (int x = 0; x < n; ++x) {
    for (int p = 0; p < lengths[x]; ++p) {
      std::vector<LibraryEntry>& list = lists[static_cast<std::size_t>(base[x] + p)];
      const std::vector<LibraryEntry>& mine = made[static_cast<std::size_t>(x)].own[static_cast<std::size_t>(p)];
      list.insert(list.end(), mine.begin(), mine.end());
    }
    made[static_cast<std::size_t>(x)].own.clear();
    for (int y = x + 1; y < n; ++y) {
      for (const Cell& c : made[static_cast<std::size_t>(x)].later[static_cast<std::size_t>(y)])
        lists[static_cast<std::size_t>(base[y] + c.p)].push_back({x, c.q, c.weight});
    }
    made[static_cast<std::size_t>(x)].later.clear();
  }
  library.assign(std::move(lists));
  return library;
}

}  // namespace zorvi::profile
