#pragma once
// Pieces shared by the gap-shift operators.

#include <cstdint>
#include <string>
#include <vector>

#include "run/run_state.h"

namespace zorvi {

inline bool isGap(char ch) { return ch == '-'; }
inline bool isLetter(char ch) { return ch != '-'; }

// The first column below `limit` whose consensus mark is neither '*' nor ':' (or `limit` when
// there is none): the leading run of columns that were gap-free at the last evaluation is skipped.
inline std::int64_t startColumn(const std::string& consensus, std::int64_t limit) {
  std::int64_t c = 0;
  while (c < limit && (consensus[c] == '*' || consensus[c] == ':')) ++c;
  return c;
}

// The width W of the alignment: the length of row 0.
inline std::int64_t rowWidth() {
  const RunState& s = state();
  return static_cast<std::int64_t>(s.aChromo[0].size());
}

// How far ahead of a sweep the rows are asked for, in columns.
constexpr std::int64_t kRowPrefetch = 256;

// Asks for the cache line of every alignment row at column c (nothing past the rows). A sweep
// reads every row near its column, one cache line of each per 64 columns; with many rows those
// reads would otherwise miss one after another. Sweeps that read the column-major copy of the
// gap tally instead do not need it.
inline void prefetchRows(std::int64_t c) {
  const RunState& s = state();
  if (s.TOTAL < 1 || c < 0 || c >= static_cast<std::int64_t>(s.aChromo[0].size())) return;
  for (int r = 0; r < s.TOTAL; ++r) __builtin_prefetch(s.aChromo[r].data() + c);
}

// Asks for the window [c, c + len) of row rowOf(r) for every r whose bit is set in `rows`.
// Sweeps that read the column-major copy touch a row's own bytes only when they move it, and
// with thousands of rows each such touch would otherwise miss the cache on its own; asked for
// together, the misses overlap.
template <class RowOf>
inline void prefetchWindows(const std::vector<std::uint64_t>& rows, std::int64_t c, int len,
                            RowOf rowOf) {
  const RunState& s = state();
  for (std::size_t w = 0; w < rows.size(); ++w) {
    for (std::uint64_t left = rows[w]; left != 0; left &= left - 1) {
      const int row = rowOf(static_cast<int>(w * 64) + __builtin_ctzll(left));
      if (row < 0 || row >= s.TOTAL) continue;
      const char* at = s.aChromo[static_cast<std::size_t>(row)].data() + c;
      __builtin_prefetch(at);
      __builtin_prefetch(at + len - 1);
    }
  }
}

// Moves the window [c, c + len) of `row` `shift` places left and fills its last `shift`
// positions with gaps: the gaps at the window's start go to its end.
inline void shiftWindowLeft(std::string& row, std::int64_t c, int len, int shift) {
  char* w = row.data() + c;
  for (int j = 0; j + shift < len; ++j) w[j] = w[j + shift];
  for (int j = len - shift; j < len; ++j) w[j] = '-';
}

}  // namespace zorvi
