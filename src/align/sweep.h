#pragma once
// Pieces shared by the gap-shift operators.

#include <cstdint>
#include <string>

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

// Moves the window [c, c + len) of `row` `shift` places left and fills its last `shift`
// positions with gaps: the gaps at the window's start go to its end.
inline void shiftWindowLeft(std::string& row, std::int64_t c, int len, int shift) {
  char* w = row.data() + c;
  for (int j = 0; j + shift < len; ++j) w[j] = w[j + shift];
  for (int j = len - shift; j < len; ++j) w[j] = '-';
}

}  // namespace zorvi
