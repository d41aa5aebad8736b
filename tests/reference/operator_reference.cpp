/*
 * Applies gap shifts to an alignment held as plain strings and can run the same call on Population
 * for comparison. The twelve operators come down to two shared sweeps, one gap-closing pass and
 * two sweeps of their own; a move builds the row's new text, asks the filter and stores it, and
 * rGaps drops columns that are all gaps. The operators only read the marks and gap counts, which
 * keep their old column numbering until the caller renews them. runSchedule fixes the order of
 * calls and evaluations.
 */
#include "reference/operator_reference.h"

#include <utility>

#include "run/run_state.h"

namespace zorvi::testing {

PlainAlignment plainFromState() {
  const RunState& s = state();
  PlainAlignment a;
  a.rows.assign(s.aChromo.begin(), s.aChromo.begin() + s.TOTAL);
  a.consensus = s.aChromo[s.TOTAL];
  a.gaps = s.Gaps;
  a.maxMsa = s.max_MSA;
  return a;
}

void plainToState(const PlainAlignment& a) {
  resetState();
  RunState& s = state();
  s.TOTAL = a.total();
  s.aChromo = a.rows;
  s.aChromo.push_back(a.consensus);
  s.Gaps = a.gaps;
  s.max_MSA = a.maxMsa;
}

namespace plain {

namespace {

bool gap(char ch) { return ch == '-'; }
bool letter(char ch) { return ch != '-'; }

// W: the length of row 0.
long width(const PlainAlignment& a) { return static_cast<long>(a.rows[0].size()); }

// Whether the filter of `a`, if any, lets `row` become `after`.
bool keeps(const PlainAlignment& a, int row, const std::string& after) {
  return !a.keepMove || a.keepMove(a, row, after);
}

bool gapFree(char mark) { return mark == '*' || mark == ':'; }

// The first column below `limit` whose mark is neither '*' nor ':', or `limit`.
long startColumn(const PlainAlignment& a, long limit) {
  // A limit of zero or below gives 0, so the callers' loops over c < limit do not run on rows no
  // longer than the window.
  long c = 0;
  while (c < limit && gapFree(a.consensus[c])) ++c;
  return c;
}

// ---- Block shifts -------------------------------------------------------------------------

struct BlockMember {
  int k;              // shift distance
  bool movesScanned;  // the scanned row moves (RS); otherwise its partner does (RF)
  bool repeatColumn;  // the column is swept again after a pass that moved
};

// The gap pattern, written for the moved row and the reference row of the pair.
bool blockPattern(int k, const std::string& mv, const std::string& ref, long c, int len) {
  // The moved row has its k gaps at the left edge of the window and the reference has its k gaps
  // at the right edge. With k 2 and len 5, --ACG over ACG-- fits.
  if (k == 3) {
    return gap(mv[c]) && gap(mv[c + 1]) && gap(mv[c + 2]) && gap(ref[c + len - 3]) &&
           gap(ref[c + len - 2]) && gap(ref[c + len - 1]);
  }
  if (k == 2) {
    return gap(mv[c]) && gap(mv[c + 1]) && gap(ref[c + len - 2]) && gap(ref[c + len - 1]);
  }
  return gap(mv[c]) && letter(mv[c + len - 1]) && letter(ref[c]) && gap(ref[c + len - 1]);
}

// Slides a window of len columns along the rows and moves k gaps of one row from its left edge to
// its right edge when that lines up at least one equal letter. In lockstep, partner must not be
// greater than first, or q would run past the last row.
void blockSweep(PlainAlignment& a, const BlockMember& m, bool& moved, int len, int lockstep,
                int first, int partner) {
  const int k = m.k;
  long w = width(a);
  long limit = w - len;
  long c = startColumn(a, limit);
  for (; c < limit; ++c) {
    bool sweepAgain = false;
    do {
      // Cleared for each pass, because a flag that came in true would otherwise repeat the column
      // for ever.
      if (m.repeatColumn) moved = false;
      int q = partner;
      for (int r = first; r < a.total(); ++r) {
        const int mvRow = m.movesScanned ? r : q;
        std::string& mv = a.rows[mvRow];
        const std::string& ref = m.movesScanned ? a.rows[q] : a.rows[r];
        // The limit is tested again here, since a removal for an earlier row of this pass may have
        // shortened the alignment.
        if (c < limit && blockPattern(k, mv, ref, c, len)) {
          bool match = false;
          for (int j = 0; j <= len - k - 1; ++j) {
            if (letter(ref[c + j]) && ref[c + j] == mv[c + j + k]) match = true;
          }
          std::string after = mv;
          // Copying from left to right reads each cell before it is overwritten. The row keeps its
          // length and its letters: --ACG becomes ACG-- for k 2.
          for (int j = 0; j <= len - k - 1; ++j) after[c + j] = after[c + j + k];
          for (long p = c + len - k; p <= c + len - 1; ++p) after[p] = '-';
          if (match && keeps(a, mvRow, after)) {
            moved = true;
            mv = after;
            // All-gap columns go at once for k 3 and 2, so width and limit are read again. With k
            // 1 they stay until the sweep is over.
            if (k == 3 || k == 2) {
              rGaps(a, moved);
              w = width(a);
              limit = w - len;
            }
          }
        }
        // In lockstep the partner keeps its distance from the scanned row; otherwise the scanned
        // rows all meet the same partner.
        if (lockstep == 1) ++q;
      }
      sweepAgain = m.repeatColumn && moved;
    } while (sweepAgain);
  }
  if (k == 1) rGaps(a, moved);
}

// ---- Gap columns --------------------------------------------------------------------------

void gapColumnSweep(PlainAlignment& a, bool movesScanned, bool& moved, int len, int lockstep,
                    int first, int partner) {
  const long w = width(a);
  const long limit = w - len;
  for (long c = startColumn(a, limit); c < limit; ++c) {
    int q = partner;
    for (int r = first; r < a.total(); ++r) {
      std::string& scanned = a.rows[r];
      std::string& partnerRow = a.rows[q];
      // The two columns together must hold at least as many gaps as there are rows: with 4 rows,
      // counts 1 and 3 pass, 1 and 2 do not. The counts come from the last evaluation and are not
      // adjusted for moves made in this sweep.
      const bool countTest = a.gaps[c] + a.gaps[c + len] >= static_cast<std::int64_t>(a.total());
      bool pattern = false;
      if (movesScanned) {
        pattern = gap(scanned[c]) && letter(scanned[c + len]) && letter(partnerRow[c]) &&
                  gap(partnerRow[c + len]);
      } else {
        pattern = gap(partnerRow[c]) && letter(scanned[c]) && gap(scanned[c + len]);
      }
      if (countTest && pattern) {
        const int mvRow = movesScanned ? r : q;
        std::string after = a.rows[mvRow];
        for (int j = 0; j <= len - 1; ++j) after[c + j] = after[c + j + 1];
        after[c + len] = '-';
        if (keeps(a, mvRow, after)) {
          moved = true;
          a.rows[mvRow] = after;
        }
      }
      if (lockstep == 1) ++q;
    }
  }
  // Removal waits for the end because gaps is indexed by the column numbers from before the sweep.
  rGaps(a, moved);
}

// ---- Gap closing --------------------------------------------------------------------------

void gapClosing(PlainAlignment& a, const std::vector<std::pair<int, int>>& pairs, bool& moved) {
  long c = width(a) - 1;
  while (c > 0 && a.consensus[c] == '.') --c;
  while (c > 0 && gapFree(a.consensus[c])) --c;
  for (; c >= 1; --c) {
    for (const auto& [m, f] : pairs) {
      std::string& mv = a.rows[m];
      const std::string& ref = a.rows[f];
      if (letter(ref[c]) && gap(mv[c])) {
        // Searches left for the nearest letter of the moved row. If there is none, k stops at 0 on
        // a gap, which cannot equal the letter in ref, so nothing moves.
        long k = c - 1;
        while (k > 0 && gap(mv[k])) --k;
        if (mv[k] == ref[c]) {
          // The letter jumps over the gaps between: with G in ref at column 3, AG-- becomes A--G.
          std::string after = mv;
          after[c] = ref[c];
          after[k] = '-';
          if (keeps(a, m, after)) {
            mv = after;
            moved = true;
          }
        }
      }
    }
  }
  rGaps(a, moved);
}

}  // namespace

// Drops the columns that are gaps in all rows. It needs at least one row and a maxMsa equal to the
// row width; moved is set on a removal and never cleared, so earlier moves stay recorded.
void rGaps(PlainAlignment& a, bool& moved) {
  std::int64_t w = a.maxMsa;
  std::int64_t c = 0;
  while (c < w) {
    int gapsHere = 0;
    for (int i = 0; i < a.total(); ++i) gapsHere += gap(a.rows[i][c]) ? 1 : 0;
    if (gapsHere == a.total()) {
      moved = true;
      // The next column slides into position c, so c must not advance after a removal.
      for (int i = 0; i < a.total(); ++i) a.rows[i].erase(static_cast<std::size_t>(c), 1);
      --w;
    } else {
      ++c;
    }
  }
  a.maxMsa = static_cast<std::int64_t>(a.rows[0].size());
}

void mGapRS_3(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner) {
  blockSweep(a, {3, true, false}, moved, len, lockstep, first, partner);
}
void mGapRF_3(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner) {
  blockSweep(a, {3, false, false}, moved, len, lockstep, first, partner);
}
void mGapRS_2(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner) {
  blockSweep(a, {2, true, false}, moved, len, lockstep, first, partner);
}
void mGapRF_2(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner) {
  blockSweep(a, {2, false, false}, moved, len, lockstep, first, partner);
}
void mGapRS_1(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner) {
  blockSweep(a, {1, true, false}, moved, len, lockstep, first, partner);
}
// The flag is a copy, which lets the sweep clear it for each pass without losing what the caller
// had recorded.
void mGapRF_1(PlainAlignment& a, bool moved, int len, int lockstep, int first, int partner) {
  blockSweep(a, {1, false, true}, moved, len, lockstep, first, partner);
}

void mGapRS_G(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner) {
  gapColumnSweep(a, true, moved, len, lockstep, first, partner);
}
void mGapRF_G(PlainAlignment& a, bool moved, int len, int lockstep, int first, int partner) {
  gapColumnSweep(a, false, moved, len, lockstep, first, partner);
}

// Shifts the partner two columns left, looking only at its own two gaps and the letter behind
// them; the scanned row need not have gaps at the right edge. A len below 3 leaves no cell to
// compare, so nothing moves.
void mGapRF_2S(PlainAlignment& a, bool& moved, int len, int lockstep, int first, int partner) {
  const long w = width(a);
  const long limit = w - len;
  for (long c = startColumn(a, limit); c < limit; ++c) {
    int q = partner;
    for (int r = first; r < a.total(); ++r) {
      const std::string& scanned = a.rows[r];
      std::string& mv = a.rows[q];
      if (gap(mv[c]) && gap(mv[c + 1]) && letter(mv[c + 2])) {
        bool match = false;
        for (int j = 0; j <= len - 3; ++j) {
          if (letter(scanned[c + j]) && scanned[c + j] == mv[c + j + 2] &&
              a.consensus[c + j + 2] != '*') {
            match = true;
          }
        }
        if (match) {
          std::string after = mv;
          for (int j = 0; j <= len - 3; ++j) after[c + j] = after[c + j + 2];
          after[c + len - 2] = '-';
          after[c + len - 1] = '-';
          if (keeps(a, q, after)) {
            moved = true;
            mv = after;
          }
        }
      }
      if (lockstep == 1) ++q;
    }
  }
  rGaps(a, moved);
}

// Moves a letter of the last row one column right when the partner has the same letter there. As c
// then reaches the letter's new place, one sweep can carry it further: A--C against -AAC becomes
// -A-C and then --AC.
void mGapLS_1S(PlainAlignment& a, bool& moved, int /*len*/, int lockstep, int first, int partner) {
  const long w = width(a);
  const long limit = w - 2;
  long c = 0;
  while (c < limit && a.consensus[c] == '*') ++c;
  for (; c < limit; ++c) {
    int q = partner;
    for (int r = first; r < a.total(); ++r) {
      std::string& scanned = a.rows[r];
      const std::string& partnerRow = a.rows[q];
      if (r == a.total() - 1 && letter(scanned[c]) && gap(scanned[c + 1]) &&
          partnerRow[c + 1] == scanned[c]) {
        std::string after = scanned;
        after[c + 1] = scanned[c];
        after[c] = '-';
        if (keeps(a, r, after)) {
          moved = true;
          scanned = after;
        }
      }
      if (lockstep == 1) ++q;
    }
  }
  rGaps(a, moved);
}

// Pairs each moved row with a reference row, from row 0 on. With 5 rows and first 2, lockstep
// gives (2,0), (3,1), (4,2); without it the moved rows are all held against row 0.
void mGapn(PlainAlignment& a, bool moved, int first, int lockstep) {
  std::vector<std::pair<int, int>> pairs;
  int f = 0;
  for (int r = first; r < a.total(); ++r) {
    pairs.emplace_back(r, f);
    if (lockstep == 1) ++f;
  }
  gapClosing(a, pairs, moved);
}

// Works upwards from the second-last row, so it needs at least two rows. With 5 rows, lockstep
// gives (3,4), (2,3), (1,2), (0,1). Without it row 3 meets 4, 3, 2 and 1; the pair with itself
// does nothing, as one cell cannot be both letter and gap.
void mGapn1(PlainAlignment& a, bool moved, int /*first*/, int lockstep) {
  std::vector<std::pair<int, int>> pairs;
  int m = a.total() - 2;
  int f = a.total() - 1;
  while (true) {
    pairs.emplace_back(m, f);
    --f;
    if (lockstep == 1) --m;
    if (f <= 0 || m < 0) break;
  }
  gapClosing(a, pairs, moved);
}

}  // namespace plain

const char* operatorName(Operator op) {
  switch (op) {
    case Operator::kRS3: return "mGapRS_3";
    case Operator::kRF3: return "mGapRF_3";
    case Operator::kRS2: return "mGapRS_2";
    case Operator::kRF2: return "mGapRF_2";
    case Operator::kRS1: return "mGapRS_1";
    case Operator::kRF1: return "mGapRF_1";
    case Operator::kRSG: return "mGapRS_G";
    case Operator::kRFG: return "mGapRF_G";
    case Operator::kRF2S: return "mGapRF_2S";
    case Operator::kLS1S: return "mGapLS_1S";
    case Operator::kN: return "mGapn";
    case Operator::kN1: return "mGapn1";
  }
  return "?";
}

std::string describe(const OperatorCall& call) {
  std::string text = operatorName(call.op);
  if (call.op == Operator::kN || call.op == Operator::kN1) {
    return text + "(first " + std::to_string(call.first) + ", lockstep " +
           std::to_string(call.lockstep) + ")";
  }
  return text + "(len " + std::to_string(call.len) + ", lockstep " + std::to_string(call.lockstep) +
         ", first " + std::to_string(call.first) + ", partner " + std::to_string(call.partner) +
         ")";
}

void callPopulation(Population& pop, const OperatorCall& call, bool& moved) {
  const int len = call.len, lockstep = call.lockstep, first = call.first, partner = call.partner;
  switch (call.op) {
    case Operator::kRS3: pop.mGapRS_3(moved, len, lockstep, first, partner); break;
    case Operator::kRF3: pop.mGapRF_3(moved, len, lockstep, first, partner); break;
    case Operator::kRS2: pop.mGapRS_2(moved, len, lockstep, first, partner); break;
    case Operator::kRF2: pop.mGapRF_2(moved, len, lockstep, first, partner); break;
    case Operator::kRS1: pop.mGapRS_1(moved, len, lockstep, first, partner); break;
    case Operator::kRF1: pop.mGapRF_1(moved, len, lockstep, first, partner); break;
    case Operator::kRSG: pop.mGapRS_G(moved, len, lockstep, first, partner); break;
    case Operator::kRFG: pop.mGapRF_G(moved, len, lockstep, first, partner); break;
    case Operator::kRF2S: pop.mGapRF_2S(moved, len, lockstep, first, partner); break;
    case Operator::kLS1S: pop.mGapLS_1S(moved, len, lockstep, first, partner); break;
    // These two take first before lockstep, the reverse of the other ten; both are ints, so a swap
    // would compile.
    case Operator::kN: pop.mGapn(moved, first, lockstep); break;
    case Operator::kN1: pop.mGapn1(moved, first, lockstep); break;
  }
}

void callPlain(PlainAlignment& a, const OperatorCall& call, bool& moved) {
  const int len = call.len, lockstep = call.lockstep, first = call.first, partner = call.partner;
  switch (call.op) {
    case Operator::kRS3: plain::mGapRS_3(a, moved, len, lockstep, first, partner); break;
    case Operator::kRF3: plain::mGapRF_3(a, moved, len, lockstep, first, partner); break;
    case Operator::kRS2: plain::mGapRS_2(a, moved, len, lockstep, first, partner); break;
    case Operator::kRF2: plain::mGapRF_2(a, moved, len, lockstep, first, partner); break;
    case Operator::kRS1: plain::mGapRS_1(a, moved, len, lockstep, first, partner); break;
    case Operator::kRF1: plain::mGapRF_1(a, moved, len, lockstep, first, partner); break;
    case Operator::kRSG: plain::mGapRS_G(a, moved, len, lockstep, first, partner); break;
    case Operator::kRFG: plain::mGapRF_G(a, moved, len, lockstep, first, partner); break;
    case Operator::kRF2S: plain::mGapRF_2S(a, moved, len, lockstep, first, partner); break;
    case Operator::kLS1S: plain::mGapLS_1S(a, moved, len, lockstep, first, partner); break;
    case Operator::kN: plain::mGapn(a, moved, first, lockstep); break;
    case Operator::kN1: plain::mGapn1(a, moved, first, lockstep); break;
  }
}

namespace {
PlainAlignment alignmentOf(const std::vector<std::string>& rows, const std::string& consensus,
                           const std::vector<std::int64_t>& gaps) {
  PlainAlignment a;
  a.rows = rows;
  a.consensus = consensus;
  a.gaps = gaps;
  a.maxMsa = rows.empty() ? 0 : static_cast<std::int64_t>(rows[0].size());
  return a;
}
}  // namespace

std::vector<std::string> rowsAfterPopulationCall(const OperatorCall& call,
                                                 const std::vector<std::string>& rows,
                                                 const std::string& consensus,
                                                 const std::vector<std::int64_t>& gaps,
                                                 bool& moved) {
  // Population is built before the rows are placed, because building it resets the run state.
  Population pop = populationOnEmptyState();
  plainToState(alignmentOf(rows, consensus, gaps));
  callPopulation(pop, call, moved);
  return plainFromState().rows;
}

std::vector<std::string> rowsAfterPlainCall(const OperatorCall& call,
                                            const std::vector<std::string>& rows,
                                            const std::string& consensus,
                                            const std::vector<std::int64_t>& gaps, bool& moved) {
  PlainAlignment a = alignmentOf(rows, consensus, gaps);
  callPlain(a, call, moved);
  return a.rows;
}

Population populationOnEmptyState() {
  resetState();
  return Population(1);
}

void runSchedule(int generations, const std::function<void(const OperatorCall&)>& step,
                 const std::function<void()>& evaluate, const std::function<int()>& stride,
                 const std::function<bool()>& stop) {
  struct Group {
    std::vector<Operator> ops;
    int lenFrom, lenTo;
  };
  // Each length ends in one evaluation, so a generation evaluates 6 + 8 + 9 + 5 + 3 = 31 times.
  // The lower bounds leave the window at least one cell to shift beyond the gaps.
  static const std::vector<Group> body = {{{Operator::kRS3, Operator::kRF3}, 11, 6},
                                          {{Operator::kRS2, Operator::kRF2}, 10, 3},
                                          {{Operator::kRS1, Operator::kRF1}, 10, 2},
                                          {{Operator::kRSG, Operator::kRFG}, 5, 1},
                                          {{Operator::kRF2S}, 5, 3}};
  for (int g = 0; g < generations && !stop(); ++g) {
    for (const Group& group : body) {
      for (int len = group.lenFrom; len >= group.lenTo; --len) {
        // Asked once per length, so both operators of a group share the first row and stride
        // advances only once.
        const int first = stride();
        for (Operator op : group.ops) step({op, len, 1, first, 0});
      }
      evaluate();
    }
  }
  // The closing phase runs even when stop ended the generations early or none were asked for.
  for (int len : {2, 1}) {
    step({Operator::kLS1S, len, 1, stride(), 0});
    evaluate();
  }
  // In lockstep, first is also the distance to the reference row, so it closes in from 3 rows to
  // 1; the call after this loop uses lockstep 0 and compares with row 0 alone.
  for (int first : {3, 2, 1}) {
    step({Operator::kN, 0, 1, first, 0});
    evaluate();
  }
  step({Operator::kN, 0, 0, 1, 0});
  evaluate();
  step({Operator::kN1, 0, 1, 1, 0});
  evaluate();
}

// Needs lo <= hi; the same seed may yield other numbers under another standard library.
int between(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

bool chance(std::mt19937& rng, double p) { return std::bernoulli_distribution(p)(rng); }

std::string show(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += " " + row;
  return text;
}

}  // namespace zorvi::testing
