// Gap-column, gap-pair and last-row operators. Each sweeps from the left and removes all-gap
// columns once, at the end of the call.

#include "align/column_gaps.h"
#include "align/population.h"
#include "align/sweep.h"

namespace zorvi {

namespace {

// One gap of the moved row goes from the start to the end of the window of len + 1 columns
// whose two end columns held at least TOTAL gaps between them at the last evaluation. The RF
// member does not look at its own row's last window position.
void gapColumnShift(bool movesPartner, bool& moved, int len, int lockstep, int first,
                    int partner) {
  RunState& s = state();
  std::vector<std::string>& rows = s.aChromo;
  const std::string& consensus = rows[s.TOTAL];
  ColumnGaps gaps;
  const std::int64_t limit = rowWidth() - len;
  for (std::int64_t c = startColumn(consensus, limit); c < limit; ++c) {
    if (s.Gaps[c] + s.Gaps[c + len] < s.TOTAL) continue;
    int q = partner;
    for (int r = first; r < s.TOTAL; ++r, q += lockstep == 1 ? 1 : 0) {
      std::string& mv = movesPartner ? rows[q] : rows[r];
      const std::string& ref = movesPartner ? rows[r] : rows[q];
      if (!isGap(mv[c]) || !isLetter(ref[c]) || !isGap(ref[c + len])) continue;
      if (!movesPartner && !isLetter(mv[c + len])) continue;
      moved = true;
      gaps.forget(mv, c, c + len + 1);
      shiftWindowLeft(mv, c, len + 1, 1);
      gaps.count(mv, c, c + len + 1);
    }
  }
  gaps.removeAllGapColumns(moved);
}

}  // namespace

void Population::mGapRS_G(bool& moved, int len, int lockstep, int first, int partner) {
  gapColumnShift(false, moved, len, lockstep, first, partner);
}

void Population::mGapRF_G(bool moved, int len, int lockstep, int first, int partner) {
  gapColumnShift(true, moved, len, lockstep, first, partner);
}

// Two gaps of the partner row, followed by a letter, go to the end of the window, where that
// lines a partner letter up with an equal scanned-row letter outside the columns marked '*'.
void Population::mGapRF_2S(bool& moved, int len, int lockstep, int first, int partner) {
  RunState& s = state();
  std::vector<std::string>& rows = s.aChromo;
  const std::string& consensus = rows[s.TOTAL];
  ColumnGaps gaps;
  const std::int64_t limit = rowWidth() - len;
  for (std::int64_t c = startColumn(consensus, limit); c < limit; ++c) {
    int q = partner;
    for (int r = first; r < s.TOTAL; ++r, q += lockstep == 1 ? 1 : 0) {
      std::string& mv = rows[q];
      const std::string& ref = rows[r];
      if (!isGap(mv[c]) || !isGap(mv[c + 1]) || !isLetter(mv[c + 2])) continue;
      bool match = false;
      for (int j = 0; j + 2 < len && !match; ++j) {
        const char letter = ref[c + j];
        match = isLetter(letter) && letter == mv[c + j + 2] && consensus[c + j + 2] != '*';
      }
      if (!match) continue;
      moved = true;
      gaps.forget(mv, c, c + len);
      shiftWindowLeft(mv, c, len, 2);
      gaps.count(mv, c, c + len);
    }
  }
  gaps.removeAllGapColumns(moved);
}

// Only the last row moves: a letter followed by a gap steps right onto an equal letter of its
// partner row. The window is always two columns, whatever len says.
void Population::mGapLS_1S(bool& moved, int, int lockstep, int first, int partner) {
  RunState& s = state();
  std::vector<std::string>& rows = s.aChromo;
  const std::string& consensus = rows[s.TOTAL];
  ColumnGaps gaps;
  const std::int64_t limit = rowWidth() - 2;
  std::int64_t c = 0;
  while (c < limit && consensus[c] == '*') ++c;  // only '*' columns are skipped here
  const int last = s.TOTAL - 1;
  if (first <= last) {
    // The sweep visits every scanned row, but only the last one can pass the test.
    std::string& row = rows[last];
    const std::string& ref = rows[lockstep == 1 ? partner + (last - first) : partner];
    for (; c < limit; ++c) {
      if (!isLetter(row[c]) || !isGap(row[c + 1]) || ref[c + 1] != row[c]) continue;
      moved = true;
      gaps.forget(row, c, c + 2);
      row[c + 1] = row[c];
      row[c] = '-';
      gaps.count(row, c, c + 2);
    }
  }
  gaps.removeAllGapColumns(moved);
}

}  // namespace zorvi
