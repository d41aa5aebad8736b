// The gap tally after random gap changes and removals of its all-gap columns, against a plain
// recount of a grid of gaps: the counts per column, the letters per row, and the list of all-gap
// columns (columns all gaps from the start, columns that became all gaps, and columns that
// became all gaps and then took a letter again, which must not be listed).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "align/column_hole.h"
#include "align/gap_tally.h"

namespace zorvi {
namespace {

using Grid = std::vector<std::string>;  // one string per row, '-' a gap and 'A' a letter

void build(GapTally& tally, const Grid& grid) {
  const std::size_t width = grid[0].size();
  tally.reset(static_cast<int>(grid.size()), width, true);
  for (std::size_t r = 0; r < grid.size(); ++r) {
    for (std::size_t c = 0; c < width; ++c) tally.addGaps(c, grid[r][c] == '-');
    tally.countRowLetters(r, grid[r], width);
  }
  tally.noteAllGapColumns();
}

void expectCounts(const GapTally& tally, const Grid& grid) {
  for (std::size_t c = 0; c < grid[0].size(); ++c) {
    int gaps = 0;
    for (const std::string& row : grid) gaps += row[c] == '-';
    ASSERT_EQ(tally.gapCount(static_cast<std::int64_t>(c)), gaps) << "column " << c;
    ASSERT_EQ(tally.anyGap(static_cast<std::int64_t>(c)), gaps > 0) << "column " << c;
  }
  for (std::size_t r = 0; r < grid.size(); ++r) {
    std::int64_t letters = 0;
    for (const char ch : grid[r]) letters += ch != '-';
    ASSERT_EQ(tally.rowLetters(static_cast<int>(r)), letters) << "row " << r;
  }
}

std::vector<std::size_t> allGapColumns(const Grid& grid) {
  std::vector<std::size_t> out;
  for (std::size_t c = 0; c < grid[0].size(); ++c) {
    bool all = true;
    for (const std::string& row : grid) all = all && row[c] == '-';
    if (all) out.push_back(c);
  }
  return out;
}

TEST(GapTally, CountsAndAllGapColumnsMatchARecountAfterRandomChangesAndRemovals) {
  std::mt19937 rng(2024);
  for (const int rows : {1, 3, 64, 70}) {
    Grid grid(static_cast<std::size_t>(rows), std::string(48, 'A'));
    // Mostly gaps, so that columns become all gaps and stop being so again.
    for (std::string& row : grid) {
      for (char& ch : row) ch = rng() % 10 < 8 ? '-' : 'A';
    }
    GapTally tally;
    build(tally, grid);
    // Cells are written a gap with a chance that leaves about one column in ten all gaps.
    const double gapChance = std::pow(0.1, 1.0 / rows);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int step = 0; step < 3000 && !grid[0].empty(); ++step) {
      const std::size_t r = rng() % grid.size();
      const std::size_t c = rng() % grid[0].size();
      const bool gap = unit(rng) < gapChance;
      if (gap != (grid[r][c] == '-')) {
        grid[r][c] = gap ? '-' : 'A';
        tally.gapChanged(static_cast<int>(r), c, gap);
      }
      if (step % 97 != 0) continue;
      SCOPED_TRACE(std::to_string(rows) + " rows, step " + std::to_string(step));
      expectCounts(tally, grid);
      const std::vector<std::size_t> want = allGapColumns(grid);
      ASSERT_EQ(tally.anyAllGap(), !want.empty());
      if (!want.empty()) {
        ASSERT_GE(tally.allGapEnd(), want.back() + 1);
      }
      if (step % 2 == 1) continue;
      // Every other time the listed columns go, through the hole as a sweep's removal does.
      std::vector<std::size_t> doomed;
      tally.takeAllGapColumns(doomed);
      ASSERT_EQ(doomed, want);
      ASSERT_FALSE(tally.anyAllGap());
      std::vector<ColumnStore> stores;
      tally.columnStores(stores);
      ColumnHole hole(grid[0].size());
      hole.remove(stores, doomed);
      hole.close(stores);
      tally.cutColumns(hole.width());
      for (std::string& row : grid) {
        for (auto d = doomed.rbegin(); d != doomed.rend(); ++d) row.erase(*d, 1);
      }
      // The letters per row are unchanged by removing gaps only.
      expectCounts(tally, grid);
    }
  }
}

}  // namespace
}  // namespace zorvi
