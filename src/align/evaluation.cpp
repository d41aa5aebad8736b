// Scoring: consensus row, per-column gap counts and the five fitness values.
//
// The sum-of-pairs score and the consensus marks come from per-column byte counts instead of
// every pair of rows: in a column of L letters and G gaps where letter x occurs n_x times,
//   equal-letter pairs  E = sum C(n_x, 2)            (+1 each)
//   unequal pairs           C(L, 2) - E              (-1 each)
//   letter-gap pairs        L * G                    (-2 each)
// and the column is identical exactly when it is gap-free and one byte occurs TOTAL times. The
// counts are integers, so the totals are exact; F1, F2, F3 and F5 are integer totals made
// single-precision once, and the float sum of F4 keeps the order of a row-by-row walk.

#include <algorithm>
#include <array>
#include <cstdint>

#include "align/column_gaps.h"
#include "align/kernels/align_kernels.h"
#include "align/live_gaps.h"
#include "align/population.h"
#include "run/run_state.h"
#include "run/thread_pool.h"

namespace zorvi {

namespace {

// Per-column statistics of the current rows, gathered in tiles of columns so that the rows are
// read sequentially and the byte tallies of a tile stay in cache.
struct ColumnStats {
  std::vector<std::int64_t> gaps;        // rows with '-'
  std::vector<std::int64_t> equalPairs;  // pairs of rows with the same letter
  std::vector<std::uint8_t> identical;   // gap-free and one letter throughout
};

// Below this many cells (rows x columns) an evaluation runs on the calling thread: waking the
// others would cost more than it saves.
constexpr std::size_t kCellsPerThreadedEvaluation = std::size_t{1} << 18;

// Threads for work over `cells` cells of the alignment.
int evaluationThreads(std::size_t cells) {
  return cells < kCellsPerThreadedEvaluation ? 1 : std::max(1, state().threads);
}

constexpr std::size_t kTile = kKindTile;

// Byte tallies of the columns of one tile, one set per thread. With fewer than kRowsForTallySums
// rows a count fits one byte, so the tallies of a tile take 16 KiB and stay in the first-level
// cache; they are kept at zero between tiles by clearing only the entries a tile used.
//
// Most alignments hold a handful of distinct bytes (four bases and the gap): with fewer rows
// than that, a tile whose bytes are all among those of the last tile tallied byte by byte is
// counted 16 columns at a time instead, one compare per distinct byte (at most kMaxKinds);
// whether every byte was among them shows in the counts of each column adding up to the rows.

struct TileTallies {
  std::vector<std::array<std::uint32_t, 256>> wide;
  std::vector<std::array<std::uint8_t, 256>> narrow;
  std::array<std::uint8_t, kMaxKinds> kinds{};  // the bytes of the last byte-tallied tile
  std::size_t kindCount = 0;                    // 0: more than kMaxKinds, or none yet
};

// Above this many rows the equal pairs of a column are summed from its finished tally over all
// 256 bytes; below it, over the bytes that occur in the tile, whose tallies are then cleared.
constexpr int kRowsForTallySums = 256;

// Notes in `tallies` the bytes that occur in the first `columns` tallies of `tally`, or none
// (kindCount 0) when there are more than kMaxKinds: the search stops at the first byte too many.
void noteKinds(const std::vector<std::array<std::uint32_t, 256>>& tally, std::size_t columns,
               TileTallies& tallies) {
  tallies.kindCount = 0;
  for (std::size_t x = 0; x < 256; ++x) {
    bool present = false;
    for (std::size_t j = 0; j < columns && !present; ++j) present = tally[j][x] != 0;
    if (!present) continue;
    if (tallies.kindCount == kMaxKinds) {
      tallies.kindCount = 0;
      return;
    }
    tallies.kinds[tallies.kindCount++] = static_cast<std::uint8_t>(x);
  }
}

bool countedWideTileStats(const char* const* rows, std::size_t from, std::size_t to,
                          const TileTallies& tallies, ColumnStats& st);

// The statistics of the columns of one tile, from the byte tallies of its columns; a whole tile
// whose bytes are all among those of the last tallied tile is counted 16 columns at a time.
void wideTileStats(const char* const* rows, std::size_t from, std::size_t to, TileTallies& tallies,
                   ColumnStats& st) {
  const RunState& s = state();
  const int total = s.TOTAL;
  if (alignKernels().countsGain && to - from >= 16 && tallies.kindCount > 0 &&
      countedWideTileStats(rows, from, to, tallies, st)) {
    return;
  }
  auto& tally = tallies.wide;
  if (tally.size() < kTile) tally.resize(kTile);
  for (auto& t : tally) t.fill(0);
  for (int r = 0; r < total; ++r) {
    const unsigned char* row = reinterpret_cast<const unsigned char*>(s.aChromo[r].data());
    for (std::size_t c = from; c < to; ++c) ++tally[c - from][row[c]];
  }
  noteKinds(tally, to - from, tallies);
  const unsigned char* row0 = reinterpret_cast<const unsigned char*>(s.aChromo[0].data());
  for (std::size_t c = from; c < to; ++c) {
    const std::array<std::uint32_t, 256>& t = tally[c - from];
    std::int64_t equal = 0;
    for (std::size_t x = 0; x < 256; ++x) {
      const std::int64_t n = t[x];
      equal += n * (n - 1) / 2;
    }
    const std::uint32_t gaps = t[static_cast<unsigned char>('-')];
    st.gaps[c] = gaps;
    const auto g = static_cast<std::int64_t>(gaps);
    st.equalPairs[c] = equal - g * (g - 1) / 2;  // pairs of gaps are no letter pairs
    st.identical[c] = gaps == 0 && t[row0[c]] == static_cast<std::uint32_t>(total);
  }
}

// The statistics of the columns [from, from + columns) from counts[k][j], the rows holding the
// tallies' kinds[k] in column from + j; false (nothing written) when some column's counts do
// not add up to every row, that is when it holds a byte that is not among the kinds.
template <class Counter>
bool statsFromCounts(std::size_t from, std::size_t columns, const TileTallies& tallies,
                     const Counter (*counts)[kTile], ColumnStats& st) {
  const auto total = static_cast<std::int64_t>(state().TOTAL);
  const std::size_t kinds = tallies.kindCount;
  for (std::size_t j = 0; j < columns; ++j) {
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < kinds; ++k) sum += counts[k][j];
    if (sum != total) return false;
  }
  for (std::size_t j = 0; j < columns; ++j) {
    std::uint32_t gaps = 0;
    std::int64_t equal = 0;
    bool identical = false;
    for (std::size_t k = 0; k < kinds; ++k) {
      const std::int64_t n = counts[k][j];
      if (tallies.kinds[k] == static_cast<unsigned char>('-')) {
        gaps = static_cast<std::uint32_t>(counts[k][j]);
        continue;
      }
      equal += n * (n - 1) / 2;
      identical = identical || n == total;
    }
    st.gaps[from + j] = gaps;
    st.equalPairs[from + j] = equal;
    st.identical[from + j] = identical;  // every row holds that letter, so no gap either
  }
  return true;
}

// The statistics of the kTile columns from `from` by countKinds, or false (nothing written)
// when some byte there is not among the tallies' kinds.
bool countedTileStats(const char* const* rows, std::size_t from, const TileTallies& tallies,
                      ColumnStats& st) {
  std::uint8_t counts[kMaxKinds][kTile];
  const bool counted = alignKernels().countKinds(rows, state().TOTAL, from, tallies.kinds.data(),
                                                 tallies.kindCount, counts);
  return counted && statsFromCounts(from, kTile, tallies, counts, st);
}

// The statistics of the columns [from, to) (at least 16) by countKindsWide, or false (nothing
// written) when some byte there is not among the tallies' kinds.
bool countedWideTileStats(const char* const* rows, std::size_t from, std::size_t to,
                          const TileTallies& tallies, ColumnStats& st) {
  const std::size_t columns = to - from;
  std::uint32_t counts[kMaxKinds][kTile];
  const bool counted = alignKernels().countKindsWide(
      rows, state().TOTAL, from, columns, tallies.kinds.data(), tallies.kindCount, counts);
  return counted && statsFromCounts(from, columns, tallies, counts, st);
}

void narrowTileStats(const char* const* rows, std::size_t from, std::size_t to,
                     TileTallies& tallies, ColumnStats& st) {
  const RunState& s = state();
  const int total = s.TOTAL;
  if (alignKernels().countsGain && to - from == kTile && tallies.kindCount > 0 &&
      countedTileStats(rows, from, tallies, st)) {
    return;
  }
  auto& tally = tallies.narrow;
  if (tally.size() < kTile) tally.resize(kTile);  // value-initialised: all counts zero
  std::array<std::uint8_t, 256> present{};
  for (int r = 0; r < total; ++r) {
    const unsigned char* row = reinterpret_cast<const unsigned char*>(s.aChromo[r].data());
    for (std::size_t c = from; c < to; ++c) {
      ++tally[c - from][row[c]];
      present[row[c]] = 1;
    }
  }
  std::array<std::uint8_t, 256> letters;
  std::size_t kinds = 0;
  tallies.kindCount = 0;
  for (std::size_t x = 0; x < 256; ++x) {
    if (present[x] == 0) continue;
    if (tallies.kindCount < kMaxKinds)
      tallies.kinds[tallies.kindCount] = static_cast<std::uint8_t>(x);
    ++tallies.kindCount;
    if (x != static_cast<unsigned char>('-')) letters[kinds++] = static_cast<std::uint8_t>(x);
  }
  if (tallies.kindCount > kMaxKinds) tallies.kindCount = 0;
  const unsigned char* row0 = reinterpret_cast<const unsigned char*>(s.aChromo[0].data());
  for (std::size_t c = from; c < to; ++c) {
    std::array<std::uint8_t, 256>& t = tally[c - from];
    const std::uint32_t gaps = t[static_cast<unsigned char>('-')];
    st.gaps[c] = gaps;
    st.identical[c] = gaps == 0 && t[row0[c]] == static_cast<std::uint32_t>(total);
    std::int64_t equal = 0;
    for (std::size_t k = 0; k < kinds; ++k) {
      const std::int64_t n = t[letters[k]];
      equal += n * (n - 1) / 2;
      t[letters[k]] = 0;
    }
    t[static_cast<unsigned char>('-')] = 0;
    st.equalPairs[c] = equal;
  }
}

// The statistics of the columns [from, to) from the live gap tally's column-major copy: the gap
// counts are the tally's, and only the letters its masks name are counted, so a wide alignment
// of many rows, nearly all gaps, costs little more than its mask words.
void mirroredTileStats(const ColumnGaps& gaps, std::size_t from, std::size_t to, ColumnStats& st) {
  const RunState& s = state();
  const auto total = static_cast<std::uint32_t>(s.TOTAL);
  std::array<std::uint32_t, 256> tally{};
  for (std::size_t c = from; c < to; ++c) {
    const auto col = static_cast<std::int64_t>(c);
    // Each letter makes a pair with every equal letter counted before it: sum C(n_x, 2).
    std::int64_t equal = 0;
    gaps.forEachLetter(col, [&](unsigned char b) { equal += tally[b]++; });
    tally.fill(0);
    const auto g = static_cast<std::uint32_t>(gaps.gapCount(col));
    st.gaps[c] = g;
    st.equalPairs[c] = equal;
    // Gap-free, and every row holds row 0's letter.
    st.identical[c] = g == 0 && equal == std::int64_t{total} * (total - 1) / 2;
  }
}

// The live tally when it holds a column-major copy of exactly the rows being evaluated.
const ColumnGaps* mirroredTally() {
  const RunState& s = state();
  const ColumnGaps* gaps = liveTally();
  if (gaps == nullptr || !gaps->mirrored() || gaps->width() != s.max_MSA) return nullptr;
  if (s.TOTAL < 1 || static_cast<std::int64_t>(s.aChromo[0].size()) != s.max_MSA) return nullptr;
  return gaps;
}

// The statistics of compact rows (RunState::rowsCompact): their letters sorted by column once,
// then each column's letters tallied, so the cost follows the letters, not the cells. The tiles
// of columns are independent and each writes its own columns.
void compactColumnStats(ThreadPool* pool, ColumnStats& st) {
  const RunState& s = state();
  const CompactRows& rows = s.compact;
  const std::size_t width = static_cast<std::size_t>(s.max_MSA);
  const auto total = static_cast<std::int64_t>(s.TOTAL);
  std::vector<std::size_t> start(width + 1, 0);
  for (const std::vector<std::int32_t>& columns : rows.columns) {
    for (const std::int32_t c : columns) ++start[static_cast<std::size_t>(c) + 1];
  }
  for (std::size_t c = 0; c < width; ++c) start[c + 1] += start[c];
  std::string byColumn(start[width], '\0');
  {
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t r = 0; r < rows.rows(); ++r) {
      const std::vector<std::int32_t>& columns = rows.columns[r];
      for (std::size_t k = 0; k < columns.size(); ++k) {
        byColumn[next[static_cast<std::size_t>(columns[k])]++] = rows.letters[r][k];
      }
    }
  }
  const auto tile = [&](std::size_t t, int) {
    std::array<std::uint32_t, 256> tally{};
    const std::size_t to = std::min(width, (t + 1) * kTile);
    for (std::size_t c = t * kTile; c < to; ++c) {
      // Each letter makes a pair with every equal letter counted before it: sum C(n_x, 2).
      std::int64_t equal = 0;
      for (std::size_t k = start[c]; k < start[c + 1]; ++k) {
        equal += tally[static_cast<unsigned char>(byColumn[k])]++;
      }
      for (std::size_t k = start[c]; k < start[c + 1]; ++k) {
        tally[static_cast<unsigned char>(byColumn[k])] = 0;
      }
      const std::int64_t g = total - static_cast<std::int64_t>(start[c + 1] - start[c]);
      st.gaps[c] = g;
      st.equalPairs[c] = equal;
      // Gap-free, and every row holds one letter.
      st.identical[c] = g == 0 && equal == total * (total - 1) / 2;
    }
  };
  const std::size_t tiles = (width + kTile - 1) / kTile;
  if (pool) {
    pool->run(tiles, tile);
  } else {
    for (std::size_t t = 0; t < tiles; ++t) tile(t, 0);
  }
}

// The tiles are independent and each writes its own columns, so they may run on several threads;
// the sums over the columns are formed afterwards, in column order.
ColumnStats columnStats() {
  const RunState& s = state();
  const std::size_t width = static_cast<std::size_t>(s.max_MSA);
  ColumnStats st;
  st.gaps.assign(width, 0);
  st.equalPairs.assign(width, 0);
  st.identical.assign(width, 0);
  const std::size_t tiles = (width + kTile - 1) / kTile;
  const int threads = evaluationThreads(width * static_cast<std::size_t>(s.TOTAL));
  ThreadPool* pool = threads > 1 && tiles > 1 ? &sharedPool(threads) : nullptr;
  if (s.rowsCompact) {
    compactColumnStats(pool, st);
    return st;
  }
  if (const ColumnGaps* gaps = mirroredTally()) {
    const auto tile = [&](std::size_t k, int) {
      mirroredTileStats(*gaps, k * kTile, std::min(width, (k + 1) * kTile), st);
    };
    if (pool) {
      pool->run(tiles, tile);
    } else {
      for (std::size_t k = 0; k < tiles; ++k) tile(k, 0);
    }
    return st;
  }
  // Every tally starts from the bytes the last evaluation found, so that its first tile can be
  // counted without a byte-by-byte tally too. Both ways give the same counts.
  thread_local TileTallies seen;
  std::vector<TileTallies> tallies(pool ? pool->threads() : 1);
  for (TileTallies& t : tallies) {
    t.kinds = seen.kinds;
    t.kindCount = seen.kindCount;
  }
  // The counting kernels read the rows through these pointers.
  std::vector<const char*> rows(static_cast<std::size_t>(std::max(s.TOTAL, 0)));
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = s.aChromo[r].data();
  const auto tileStats = s.TOTAL >= kRowsForTallySums ? wideTileStats : narrowTileStats;
  const auto tile = [&](std::size_t k, int thread) {
    tileStats(rows.data(), k * kTile, std::min(width, (k + 1) * kTile), tallies[thread], st);
  };
  if (pool) {
    pool->run(tiles, tile);
  } else {
    for (std::size_t k = 0; k < tiles; ++k) tile(k, 0);
  }
  for (const TileTallies& t : tallies) {
    if (t.kindCount == 0) continue;
    seen.kinds = t.kinds;
    seen.kindCount = t.kindCount;
    break;
  }
  return st;
}

// Pair score of two characters of one column: +1 equal letters, -1 different letters, -2 a
// letter against a gap, 0 two gaps. Written without branches so that row loops vectorise.
inline int pairScore(char a, char b) {
  const int gapA = a == '-';
  const int gapB = b == '-';
  return a == b ? 1 - gapA : -1 - (gapA | gapB);
}

// F1, F2 and F5 are counted exactly and made single-precision once, at the end: a float sum of
// ones would stop growing at 2^24. Below that the result is the same as a float sum.
void consensusAndGaps(const ColumnStats& st) {
  RunState& s = state();
  const std::size_t width = static_cast<std::size_t>(s.max_MSA);
  s.Gaps.assign(width, 0);
  std::string& consensus = s.aChromo[s.TOTAL];
  consensus.clear();
  consensus.reserve(width);
  std::int64_t identical = 0;
  std::int64_t gapFree = 0;
  std::int64_t gaps = 0;
  if (s.TOTAL < 2) {
    // A single row makes no pair: every column counts as gap-free and identical.
    consensus.assign(width, '*');
    identical = gapFree = static_cast<std::int64_t>(width);
  } else {
    for (std::size_t c = 0; c < width; ++c) {
      if (st.gaps[c] > 0) {
        consensus.push_back('.');
        s.Gaps[c] = st.gaps[c];
        gaps += st.gaps[c];
      } else {
        ++gapFree;
        if (st.identical[c]) {
          consensus.push_back('*');
          ++identical;
        } else {
          consensus.push_back(':');
        }
      }
    }
  }
  s.F1 = static_cast<float>(identical);
  s.F2 = static_cast<float>(gapFree);
  s.F5 = static_cast<float>(gaps);
}

void sumOfPairs(const ColumnStats& st) {
  RunState& s = state();
  s.F3 = 0;
  if (s.TOTAL < 2) return;
  const std::int64_t total = s.TOTAL;
  std::int64_t sum = 0;
  for (std::size_t c = 0; c < st.gaps.size(); ++c) {
    const std::int64_t g = st.gaps[c];
    const std::int64_t letters = total - g;
    const std::int64_t equal = st.equalPairs[c];
    const std::int64_t unequal = letters * (letters - 1) / 2 - equal;
    sum += equal - unequal - 2 * letters * g;
  }
  s.F3 = static_cast<float>(sum);
}

ColumnStats statsIfPairs() { return state().TOTAL < 2 ? ColumnStats{} : columnStats(); }

}  // namespace

void Population::evaluatePopulation(int) {
  const ColumnStats st = statsIfPairs();
  consensusAndGaps(st);
  sumOfPairs(st);
  f4_SPW();
}

void Population::f1f2_IS() {
  const ColumnStats st = statsIfPairs();
  consensusAndGaps(st);
}

void Population::f3_SPstd() {
  const ColumnStats st = statsIfPairs();
  sumOfPairs(st);
}

namespace {

// The row scores of F4 from the live tally's column-major copy. Against a gap of row 0 a row
// scores -2 for each letter and 0 for each gap, so only the columns where row 0 holds a letter
// need a visit: a row's letters in the other columns are its letters less those it holds there.
// Row 0 of a wide alignment of many rows holds few of its columns, so this reads a small part
// of the rows. Blocks of rows are independent, so they may run on the run's threads; the scores
// are integers, the same for any split.
void mirroredRowScores(const ColumnGaps& gaps, std::vector<std::int32_t>& scores) {
  const RunState& s = state();
  const std::size_t width = static_cast<std::size_t>(s.max_MSA);
  const std::size_t total = scores.size();
  const std::string& row0 = s.aChromo[0];
  std::vector<std::size_t> letterColumns;
  letterColumns.reserve(static_cast<std::size_t>(std::max<std::int64_t>(gaps.rowLetters(0), 0)));
  for (std::size_t c = 0; c < width; ++c) {
    if (row0[c] != '-') letterColumns.push_back(c);
  }
  constexpr std::size_t kBlockRows = 512;
  const std::size_t blocks = (total + kBlockRows - 1) / kBlockRows;
  const auto block = [&](std::size_t b, int) {
    const std::size_t from = b * kBlockRows;
    const std::size_t rows = std::min(total, from + kBlockRows) - from;
    // Per row, matches and gaps among row 0's letters, counted in 32 bits (exact below 2^31
    // columns) so that the loop runs over the rows of a column in vector lanes.
    std::int32_t same[kBlockRows] = {};
    std::int32_t gapped[kBlockRows] = {};
    for (const std::size_t c : letterColumns) {
      const char x = row0[c];
      const char* column = gaps.columnBytes(static_cast<std::int64_t>(c)) + from;
      for (std::size_t r = 0; r < rows; ++r) {
        same[r] += column[r] == x;
        gapped[r] += column[r] == '-';
      }
    }
    const auto columns = static_cast<std::int64_t>(letterColumns.size());
    for (std::size_t r = 0; r < rows; ++r) {
      // Against row 0's letters: +1 a match, -1 a mismatch, -2 a gap; against its gaps -2 a
      // letter of the row.
      const std::int64_t letters = columns - gapped[r];
      const std::int64_t sum = 2 * std::int64_t{same[r]} - letters - 2 * std::int64_t{gapped[r]};
      const std::int64_t elsewhere = gaps.rowLetters(static_cast<int>(from + r)) - letters;
      // The row score is a 32-bit quantity.
      scores[from + r] = static_cast<std::int32_t>(sum - 2 * elsewhere);
    }
  };
  const int threads = evaluationThreads(letterColumns.size() * total);
  if (threads == 1 || blocks == 1) {
    for (std::size_t b = 0; b < blocks; ++b) block(b, 0);
  } else {
    sharedPool(threads).run(blocks, block);
  }
}

// The row scores of F4 from compact rows: a row's letters against row 0 laid out (+1 a match, -1
// a mismatch, -2 a gap of row 0), and -2 for each of row 0's letters the row does not meet with
// one of its own. Rows are independent, so they may run on the run's threads.
void compactRowScores(std::vector<std::int32_t>& scores) {
  const RunState& s = state();
  const CompactRows& rows = s.compact;
  const std::string row0 = layOutRow(rows, 0);
  const auto row0Letters = static_cast<std::int64_t>(rows.letters[0].size());
  const auto rowScore = [&](std::size_t i, int) {
    const std::vector<std::int32_t>& columns = rows.columns[i];
    const std::string& letters = rows.letters[i];
    std::int64_t score = 0;
    std::int64_t met = 0;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const char x = row0[static_cast<std::size_t>(columns[k])];
      if (x == '-') {
        score -= 2;
      } else {
        score += x == letters[k] ? 1 : -1;
        ++met;
      }
    }
    // The row score is a 32-bit quantity.
    scores[i] = static_cast<std::int32_t>(score - 2 * (row0Letters - met));
  };
  const int threads = evaluationThreads(rows.rows() * row0.size());
  if (threads == 1) {
    for (std::size_t i = 0; i < scores.size(); ++i) rowScore(i, 0);
  } else {
    sharedPool(threads).run(scores.size(), rowScore);
  }
}

}  // namespace

void Population::f4_SPW() {
  RunState& s = state();
  s.F4 = 0;
  const std::size_t width = static_cast<std::size_t>(s.max_MSA);
  // The row scores are independent; their float sum is formed row by row afterwards.
  std::vector<std::int32_t> scores(static_cast<std::size_t>(std::max(s.TOTAL, 0)));
  if (s.rowsCompact) {
    if (s.TOTAL > 0) compactRowScores(scores);
    for (std::int32_t score : scores) s.F4 += static_cast<float>(score);
    return;
  }
  const std::string& row0 = s.aChromo[0];
  // The copy pays where row 0 holds a small share of the columns; elsewhere the rows are read
  // whole, each in one stream.
  const ColumnGaps* gaps = s.TOTAL > 0 ? mirroredTally() : nullptr;
  if (gaps && static_cast<std::size_t>(gaps->rowLetters(0)) * 4 <= width) {
    mirroredRowScores(*gaps, scores);
    for (std::int32_t score : scores) s.F4 += static_cast<float>(score);
    return;
  }
  const auto rowScore = [&](std::size_t i, int) {
    const std::string& row = s.aChromo[i];
    std::int64_t score = 0;
    // Blocks of at most 2^20 columns fit a 32-bit partial sum exactly.
    for (std::size_t from = 0; from < width; from += std::size_t{1} << 20) {
      const std::size_t to = std::min(width, from + (std::size_t{1} << 20));
      std::int32_t partial = 0;
      for (std::size_t c = from; c < to; ++c) partial += pairScore(row0[c], row[c]);
      score += partial;
    }
    // The row score is a 32-bit quantity.
    scores[i] = static_cast<std::int32_t>(score);
  };
  const int threads = evaluationThreads(width * scores.size());
  if (threads == 1) {
    for (std::size_t i = 0; i < scores.size(); ++i) rowScore(i, 0);
  } else {
    sharedPool(threads).run(scores.size(), rowScore);
  }
  for (std::int32_t score : scores) s.F4 += static_cast<float>(score);
}

}  // namespace zorvi
