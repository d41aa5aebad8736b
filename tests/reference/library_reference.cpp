/*
 * Builds a library of weighted position pairs in which two sequences are supported by their direct
 * alignment and by paths through third sequences. For x < y the weights gather in one table of lx
 * by ly cells, keepHeavy thins it once by rows and once by columns, and the surviving cells are
 * regrouped into one list per position of the joined sequences.
 */
#include "reference/library_reference.h"

#include <algorithm>
#include <cstddef>

namespace zorvi::reference {

using profile::LibraryEntry;
using profile::PairAlignments;
using profile::PairLibrary;

namespace {

struct Cell {
  int p;
  int q;
  float weight;
};

// Appends, for every row of the touched cells in increasing row and then column, the cells
// weighing at least `keep` times the heaviest of their row.
template <typename Row, typename Column>
void keepHeavy(const std::vector<int>& touched, const std::vector<float>& sum, int rows,
               const Row& rowOf, const Column& columnOf, float keep, float scale,
               std::vector<Cell>& out) {
  std::vector<std::vector<int>> byRow(static_cast<std::size_t>(rows));
  for (const int cell : touched) byRow[rowOf(cell)].push_back(cell);
  for (int r = 0; r < rows; ++r) {
    std::vector<int>& row = byRow[r];
    std::sort(row.begin(), row.end(), [&](int u, int v) { return columnOf(u) < columnOf(v); });
    // The threshold is relative to this row and compared before scaling: with keep 0.5, sums 4, 2
    // and 1 leave 4 and 2.
    float top = 0;
    for (const int c : row) top = std::max(top, sum[c]);
    for (const int c : row) {
      if (sum[c] >= keep * top) out.push_back({r, columnOf(c), sum[c] * scale});
    }
  }
}

}  // namespace

PairLibrary consistentLibraryReference(const PairAlignments& pairs, const std::vector<int>& lengths,
                                       float keep, const std::vector<int>& thirds) {
  PairLibrary library(lengths);
  const int n = pairs.n;
  std::vector<int> base(static_cast<std::size_t>(n) + 1, 0);
  for (int x = 0; x < n; ++x) base[x + 1] = base[x] + lengths[x];
  // A pair has at most n - 1 sources, the direct alignment and n - 2 thirds. A lone sequence would
  // divide by zero.
  const float scale = n > 1 ? 1.0f / static_cast<float>(n - 1) : 1.0f;
  std::vector<std::vector<Cell>> cells(static_cast<std::size_t>(n) * n);
  for (int x = 0; x < n; ++x) {
    const int lx = lengths[x];
    for (int y = x + 1; y < n; ++y) {
      const int ly = lengths[y];
      std::vector<float> sum(static_cast<std::size_t>(lx) * ly, 0.0f);
      std::vector<int> touched;
      const auto add = [&](int p, int q, float w) {
        float& cell = sum[static_cast<std::size_t>(p) * ly + q];
        // A zero cell means not yet touched, which holds because both uses below add only weights
        // above zero; so a cell is listed once.
        if (cell == 0.0f) touched.push_back(p * ly + q);
        cell += w;
      };
      const float wxy = pairs.weight[static_cast<std::size_t>(x) * n + y];
      if (wxy > 0) {
        for (int p = 0; p < lx; ++p) {
          if (pairs.aligned[x][y][p] >= 0) add(p, pairs.aligned[x][y][p], wxy);
        }
      }
      for (int z = 0; z < n; ++z) {
        if (z == x || z == y) continue;
        if (!thirds.empty() && !std::binary_search(thirds.begin(), thirds.end(), z)) continue;
        // A path through z counts as much as its weaker half.
        const float w = std::min(pairs.weight[static_cast<std::size_t>(x) * n + z],
                                 pairs.weight[static_cast<std::size_t>(z) * n + y]);
        if (!(w > 0)) continue;
        for (int p = 0; p < lx; ++p) {
          const int k = pairs.aligned[x][z][p];
          if (k < 0) continue;
          const int q = pairs.aligned[z][y][k];
          if (q >= 0) add(p, q, w);
        }
      }
      const auto p = [ly](int cell) { return cell / ly; };
      const auto q = [ly](int cell) { return cell % ly; };
      keepHeavy(touched, sum, lx, p, q, keep, scale, cells[static_cast<std::size_t>(x) * n + y]);
      // The same sums are judged against the heaviest of each column here, so a cell may survive
      // in one direction only.
      keepHeavy(touched, sum, ly, q, p, keep, scale, cells[static_cast<std::size_t>(y) * n + x]);
    }
  }
  std::vector<std::vector<LibraryEntry>> lists(static_cast<std::size_t>(base[n]));
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      for (const Cell& c : cells[static_cast<std::size_t>(x) * n + y]) {
        lists[static_cast<std::size_t>(base[x] + c.p)].push_back({y, c.q, c.weight});
      }
    }
  }
  library.assign(std::move(lists));
  return library;
}

}  // namespace zorvi::reference
