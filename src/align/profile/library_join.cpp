#include "align/profile/library_join.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>

#include "align/profile/flat_y_sse2.h"
#include "align/profile/join_schedule.h"
#include "align/profile/kmer_distance.h"
#include "align/profile/lane_scalar.h"
#include "align/profile/lane_sse2.h"
#include "align/profile/library_refinement.h"
#include "align/profile/profile_dp.h"
#include "align/profile/profile_row.h"
#include "align/profile/sequence_weights.h"
#include "run/thread_pool.h"

namespace zorvi::profile {

LibraryGroup leafGroup(int seq, int length) {
  LibraryGroup g;
  g.members.push_back(seq);
  g.column.emplace_back(static_cast<std::size_t>(length));
  g.residues.resize(static_cast<std::size_t>(length));
  for (int p = 0; p < length; ++p) {
    g.column[0][p] = p;
    g.residues[p].emplace_back(seq, p);
  }
  g.width = length;
  return g;
}

namespace {

// joinGroups on groups given as copies or as groups to be spent (moved from): the same group.
template <class Group>
LibraryGroup joinInto(Group&& a, Group&& b, const std::vector<Step>& path) {
  constexpr bool spend = !std::is_const_v<std::remove_reference_t<Group>>;
  LibraryGroup g;
  g.width = static_cast<int>(path.size());
  std::vector<int> aTo(static_cast<std::size_t>(a.width));
  std::vector<int> bTo(static_cast<std::size_t>(b.width));
  g.residues.resize(path.size());
  int i = 0;
  int j = 0;
  for (std::size_t c = 0; c < path.size(); ++c) {
    if (path[c] != Step::kBOnly) {
      aTo[i] = static_cast<int>(c);
      if constexpr (spend) {
        g.residues[c] = std::move(a.residues[i++]);
      } else {
        g.residues[c] = a.residues[i++];
      }
    }
    if (path[c] != Step::kAOnly) {
      bTo[j] = static_cast<int>(c);
      const auto& more = b.residues[j++];
      g.residues[c].insert(g.residues[c].end(), more.begin(), more.end());
    }
  }
  g.members.reserve(a.members.size() + b.members.size());
  g.column.reserve(a.members.size() + b.members.size());
  for (auto* side : {&a, &b}) {
    const std::vector<int>& to = side == &a ? aTo : bTo;
    for (std::size_t m = 0; m < side->members.size(); ++m) {
      g.members.push_back(side->members[m]);
      std::vector<int> col;
      if constexpr (spend) {
        col = std::move(side->column[m]);
      } else {
        col = side->column[m];
      }
      for (int& c : col) c = to[c];
      g.column.push_back(std::move(col));
    }
  }
  return g;
}

}  // namespace

LibraryGroup joinGroups(const LibraryGroup& a, const LibraryGroup& b,
                        const std::vector<Step>& path) {
  return joinInto(a, b, path);
}

LibraryGroup joinGroups(LibraryGroup&& a, LibraryGroup&& b, const std::vector<Step>& path) {
  return joinInto(std::move(a), std::move(b), path);
}

PairRuns pairRuns(const PairLibrary& library, const std::vector<std::vector<int>>& partners,
                  int threads) {
  PairRuns runs;
  const int n = library.sequences();
  for (int x = 0; x < n; ++x) {
    if (library.length(x) > 65535) return runs;
  }
  runs.partners = partners;
  runs.entries.resize(static_cast<std::size_t>(n));
  // An entry with a sequence its residue's list does not name leaves no runs at all.
  std::atomic<bool> unlisted{false};
  runs.start.resize(static_cast<std::size_t>(n));
  // Sequence x's entries are one stretch of the library, read twice in order: once to count
  // each partner's entries, once to place them (a counting sort, which keeps each partner's
  // entries in the library's order of residue and position).
  const auto lay = [&](std::size_t item, int) {
    const int x = static_cast<int>(item);
    const std::vector<int>& mine = partners[item];
    std::vector<std::uint32_t>& start = runs.start[item];
    start.assign(mine.size() + 1, 0);
    const int length = library.length(x);
    if (length == 0) return;
    for (int p = 0; p < length; ++p) {
      std::size_t t = 0;
      for (const LibraryEntry* e = library.begin(x, p); e != library.end(x, p); ++e) {
        // Entries come by sequence, as the list does: the slot moves only forwards.
        while (t < mine.size() && mine[t] < e->seq) ++t;
        if (t == mine.size() || mine[t] != e->seq) {
          unlisted = true;
          return;
        }
        ++start[t + 1];
      }
    }
    for (std::size_t t = 0; t < mine.size(); ++t) start[t + 1] += start[t];
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    std::vector<PairRuns::Entry>& out = runs.entries[item];
    out.resize(start.back());
    for (int p = 0; p < length; ++p) {
      std::size_t t = 0;
      for (const LibraryEntry* e = library.begin(x, p); e != library.end(x, p); ++e) {
        while (mine[t] < e->seq) ++t;
        out[next[t]++] = {static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(e->pos),
                          e->weight};
      }
    }
  };
  forEachItem(static_cast<std::size_t>(n), threads, lay);
  if (unlisted) return PairRuns();
  return runs;
}

namespace {

// The table of libraryScores from pair runs. A cell's terms come from one residue of each
// member of a (its residue in the row's column) and of each member of b, at most one term a pair
// of members: walking a's members in order and each one's partners in b by sequence number
// adds them in the order the residue-by-residue walk adds them.
void scoresFromRuns(const LibraryGroup& a, const LibraryGroup& b, const PairRuns& runs,
                    const std::vector<float>& weights, const std::vector<int>& memberOf,
                    float scale, int threads, std::vector<float>& scores) {
  const int n = a.width;
  const int m = b.width;
  // held[k]: (slot among the partners of a's k-th member, its number in b), by sequence.
  std::vector<std::vector<std::pair<std::uint32_t, int>>> held(a.members.size());
  for (std::size_t k = 0; k < a.members.size(); ++k) {
    const std::vector<int>& mine = runs.partners[a.members[k]];
    for (std::size_t t = 0; t < mine.size(); ++t) {
      const int in = memberOf[mine[t]];
      if (in >= 0) held[k].emplace_back(static_cast<std::uint32_t>(t), in);
    }
  }
  // Rows [first, last) in one go: of each member of a, the residues whose columns lie there.
  const auto rows = [&](int first, int last) {
    for (std::size_t k = 0; k < a.members.size(); ++k) {
      if (held[k].empty()) continue;
      const int x = a.members[k];
      const std::vector<int>& column = a.column[k];
      const int pLo = static_cast<int>(
          std::lower_bound(column.begin(), column.end(), first) - column.begin());
      const int pHi = static_cast<int>(
          std::lower_bound(column.begin() + pLo, column.end(), last) - column.begin());
      if (pLo == pHi) continue;
      const float wx = weights[x];
      const std::vector<PairRuns::Entry>& entries = runs.entries[x];
      const std::vector<std::uint32_t>& start = runs.start[x];
      for (const auto& [t, in] : held[k]) {
        const PairRuns::Entry* e = entries.data() + start[t];
        const PairRuns::Entry* end = entries.data() + start[t + 1];
        if (pLo > 0) {
          e = std::lower_bound(e, end, pLo, [](const PairRuns::Entry& f, int p) {
            return static_cast<int>(f.p) < p;
          });
        }
        const int y = runs.partners[x][t];
        const float wxy = wx * weights[y];
        const std::vector<int>& across = b.column[static_cast<std::size_t>(in)];
        for (; e != end && static_cast<int>(e->p) < pHi; ++e) {
          scores[static_cast<std::size_t>(column[e->p]) * m + across[e->q]] += wxy * e->weight;
        }
      }
    }
    for (std::size_t c = static_cast<std::size_t>(first) * m; c < static_cast<std::size_t>(last) * m;
         ++c)
      scores[c] *= scale;
  };
  if (threads > 1 && n >= 64) {
    // A few stretches of rows a thread: each stretch searches every run once.
    const int blocks = std::min(n, 4 * threads);
    sharedPool(threads).run(static_cast<std::size_t>(blocks), [&](std::size_t item, int) {
      const int first = static_cast<int>(static_cast<long long>(n) * static_cast<long long>(item) / blocks);
      const int last =
          static_cast<int>(static_cast<long long>(n) * static_cast<long long>(item + 1) / blocks);
      rows(first, last);
    });
  } else {
    rows(0, n);
  }
}

}  // namespace

std::vector<float> libraryScores(const LibraryGroup& a, const LibraryGroup& b,
                                 const PairLibrary& library, const std::vector<float>& weights,
                                 int threads, const PairRuns* runs) {
  const int n = a.width;
  const int m = b.width;
  std::vector<float> scores(static_cast<std::size_t>(n) * m, 0.0f);
  std::vector<int> memberOf(static_cast<std::size_t>(library.sequences()), -1);
  float wa = 0;
  float wb = 0;
  for (const int x : a.members) wa += weights[x];
  for (std::size_t k = 0; k < b.members.size(); ++k) {
    memberOf[b.members[k]] = static_cast<int>(k);
    wb += weights[b.members[k]];
  }
  const float scale = wa > 0 && wb > 0 ? 1.0f / (wa * wb) : 0.0f;
  if (runs != nullptr && !runs->entries.empty()) {
    scoresFromRuns(a, b, *runs, weights, memberOf, scale, threads, scores);
    return scores;
  }
  // Where b holds a few of the sequences, each residue's entries with b's members are read
  // member by member, in increasing sequence number, rather than all of its entries with a
  // test of each: the same entries in the same order.
  std::vector<std::pair<int, int>> bySequence;
  // (A library without an index holds few entries a residue: reading them all is cheaper.)
  if (library.indexed() && b.members.size() * 4 < static_cast<std::size_t>(library.sequences())) {
    for (std::size_t k = 0; k < b.members.size(); ++k)
      bySequence.emplace_back(b.members[k], static_cast<int>(k));
    std::sort(bySequence.begin(), bySequence.end());
  }
  // Row i reads the library entries of a's column i and adds each one that meets b into the
  // cell of its column; only row i's cells are written.
  const auto row = [&](std::size_t item, int) {
    float* out = scores.data() + item * static_cast<std::size_t>(m);
    for (const auto& [x, p] : a.residues[item]) {
      const float wx = weights[x];
      if (!bySequence.empty()) {
        for (const auto& [y, k] : bySequence) {
          const std::vector<int>& column = b.column[k];
          for (const LibraryEntry* e = library.begin(x, p, y); e != library.end(x, p, y); ++e) {
            out[column[e->pos]] += wx * weights[y] * e->weight;
          }
        }
        continue;
      }
      for (const LibraryEntry* e = library.begin(x, p); e != library.end(x, p); ++e) {
        const int k = memberOf[e->seq];
        if (k < 0) continue;
        out[b.column[k][e->pos]] += wx * weights[e->seq] * e->weight;
      }
    }
    for (int j = 0; j < m; ++j) out[j] *= scale;
  };
  if (threads > 1 && n >= 64) {
    sharedPool(threads).run(static_cast<std::size_t>(n), row);
  } else {
    for (int i = 0; i < n; ++i) row(static_cast<std::size_t>(i), 0);
  }
  return scores;
}

namespace {

constexpr float kNone = -1e30f;

// A join whose first group's residues times the second group's members reach this many scores
// its rows on the pool. The joins near the root of a lopsided tree wait on one another, so
// while one of them runs alone the other threads would idle: on two cores 2^15 took 0.81 to
// 0.96 of the time of 2^17 on families of 80 to 100 members, and 2^14 gained less.
constexpr std::size_t kResidueMembersPerThreadedJoin = std::size_t{1} << 15;

// Joins running side by side hold at most about this many bytes of tables between them.
constexpr double kTableBytesInFlight = 48.0 * (1 << 20);

}  // namespace

// M(i,j) = s(i,j) + max(M, X, Y)(i-1,j-1); X(i,j) = max(M(i-1,j) - o, X(i-1,j), Y(i-1,j) - o) - e
// (a's column against a gap); Y(i,j) the same from (i,j-1). A gap in b before b's first column
// or after its last (j = 0 or j = m) costs the terminal costs, and so does a gap in a at i = 0
// or i = n.
Alignment alignOnScores(const std::vector<float>& scores, int n, int m,
                        const LibrarySettings& gaps) {
  const std::size_t cols = static_cast<std::size_t>(m) + 1;
  const float o = gaps.open;
  const float e = gaps.extend;
  const float to = gaps.open * gaps.term;
  const float te = gaps.extend * gaps.term;
  std::vector<float> pm(cols, kNone), px(cols, kNone), py(cols, kNone);
  std::vector<float> cm(cols, kNone), cx(cols, kNone), cy(cols, kNone);
  // trace byte: bits 0-1 M's predecessor, 2-3 X's, 4-5 Y's.
  std::vector<unsigned char> trace((static_cast<std::size_t>(n) + 1) * cols, 0);
  // The row passes of profile_row.h take costs by boundary and by column: here every one of
  // them is the same (a share of 1, which leaves each cost as it is), Y's in the last row the
  // terminal ones.
  const std::vector<float> ones(cols, 1.0f);
#if !(ZORVI_SIMD && defined(__x86_64__))
  const std::vector<float> yOpenInner(cols, o), yExtendInner(cols, e);
  const std::vector<float> yOpenEnd(cols, to), yExtendEnd(cols, te);
#endif
  float v;
  pm[0] = 0;
  for (int j = 1; j <= m; ++j) {
    // Row 0 is an end of a: its gaps cost the terminal costs.
    unsigned char t;
    v = best3<ScalarLane>(pm[j - 1] - to, px[j - 1] - to, py[j - 1], t);
    py[j] = v - te;
    trace[j] = static_cast<unsigned char>(t << 4);
  }
  for (int i = 1; i <= n; ++i) {
    const float* s = scores.data() + static_cast<std::size_t>(i - 1) * m;
    unsigned char* tr = trace.data() + static_cast<std::size_t>(i) * cols;
    const bool lastRow = i == n;
    cm[0] = kNone;
    cy[0] = kNone;
    unsigned char tx;
    v = best3<ScalarLane>(pm[0] - to, px[0], py[0] - to, tx);
    cx[0] = v - te;
    tr[0] = static_cast<unsigned char>(tx << 2);
    // M and X of the whole row first, a lane of columns at a time: they read only the row
    // above. The last column's X takes the terminal costs, so the lanes stop before it.
    MatchAndXRow row{pm.data(), px.data(), py.data(), s, ones.data(), o, e,
                     cm.data(), cx.data(), tr};
    int j = 1;
#if ZORVI_SIMD && defined(__x86_64__)
    j = fillMatchAndX<Sse2Lane, true>(row, j, m);
#endif
    j = fillMatchAndX<ScalarLane, true>(row, j, m);
    if (m > 0) {
      row.xOpen = to;
      row.xExtend = te;
      fillMatchAndX<ScalarLane, true>(row, j, m + 1);
    }
    // Then Y, which reads its left neighbour: a running maximum over lanes where there are
    // vector kernels, else one column at a time.
#if ZORVI_SIMD && defined(__x86_64__)
    fillFlatY(FlatYRow{cm.data(), cx.data(), cy.data(), lastRow ? to : o, lastRow ? te : e, m, tr});
#else
    fillY<true>(YRow{cm.data(), cx.data(), cy.data(),
                     lastRow ? yOpenEnd.data() : yOpenInner.data(),
                     lastRow ? yExtendEnd.data() : yExtendInner.data(), 1.0f, m, tr});
#endif
    std::swap(pm, cm);
    std::swap(px, cx);
    std::swap(py, cy);
  }
  Alignment result;
  unsigned char state;
  result.score = best3<ScalarLane>(pm[m], px[m], py[m], state);
  std::vector<Step> reversed;
  int i = n;
  int j = m;
  while (i > 0 || j > 0) {
    if (i == 0) state = 2;
    if (j == 0) state = 1;
    traceStep(trace[static_cast<std::size_t>(i) * cols + j], state, i, j, reversed);
  }
  result.path.assign(reversed.rbegin(), reversed.rend());
  return result;
}

LibraryGroup alignGroupsByLibrary(const std::vector<std::string>& sequences,
                                  const GuideTree& tree, const std::vector<float>& weights,
                                  const PairLibrary& library, const LibrarySettings& settings,
                                  int threads, const PairRuns* runs) {
  const std::size_t n = sequences.size();
  if (n == 0) return {};
  const std::size_t count = tree.nodes.size();
  std::vector<LibraryGroup> groups(count);
  for (std::size_t t = 0; t < n; ++t)
    groups[t] = leafGroup(static_cast<int>(t), static_cast<int>(sequences[t].size()));
  // Most joins take a fraction of a millisecond, less than waking the pool's threads (far less
  // on a busy machine): those run side by side, a join each, as soon as their children are
  // joined. The few large ones (and every join above them) follow one at a time, each sharing
  // its rows on the pool.
  std::vector<std::size_t> members(count, 1);
  std::vector<std::size_t> residuesOf(count, 0);
  for (std::size_t t = 0; t < n; ++t) residuesOf[t] = sequences[t].size();
  std::vector<bool> small(count, false);
  for (std::size_t t = n; t < count; ++t) {
    const TreeNode& node = tree.nodes[t];
    members[t] = members[node.left] + members[node.right];
    residuesOf[t] = residuesOf[node.left] + residuesOf[node.right];
    const bool leftSmall = node.left < static_cast<int>(n) || small[node.left];
    const bool rightSmall = node.right < static_cast<int>(n) || small[node.right];
    small[t] = leftSmall && rightSmall &&
               residuesOf[node.left] * members[node.right] < kResidueMembersPerThreadedJoin;
  }
  const auto join = [&](std::size_t t, int rowThreads) {
    const TreeNode& node = tree.nodes[t];
    const LibraryGroup& a = groups[node.left];
    const LibraryGroup& b = groups[node.right];
    const std::vector<float> scores = libraryScores(a, b, library, weights, rowThreads, runs);
    const std::vector<Step> path = alignOnScores(scores, a.width, b.width, settings).path;
    // The children are spent on their join.
    groups[t] = joinGroups(std::move(groups[node.left]), std::move(groups[node.right]), path);
    groups[node.left] = LibraryGroup();
    groups[node.right] = LibraryGroup();
  };
  std::size_t smallJoins = 0;
  for (std::size_t t = n; t < count; ++t) smallJoins += small[t];
  if (threads > 1 && smallJoins > 1) {
    // The score table and the traceback of a join: 5 bytes a cell.
    const auto cost = [&](int t) {
      const TreeNode& node = tree.nodes[t];
      return 5.0 * (groups[node.left].width + 1.0) * (groups[node.right].width + 1.0);
    };
    JoinSchedule schedule(tree, n, kTableBytesInFlight, &small);
    ThreadPool& pool = sharedPool(threads);
    pool.run(static_cast<std::size_t>(pool.threads()), [&](std::size_t, int) {
      schedule.work(cost, [&](int t) { join(static_cast<std::size_t>(t), 1); });
    });
  } else {
    for (std::size_t t = n; t < count; ++t) {
      if (small[t]) join(t, 1);
    }
  }
  for (std::size_t t = n; t < count; ++t) {
    if (!small[t]) join(t, threads);
  }
  return std::move(groups.back());
}

std::vector<std::string> groupRows(const std::vector<std::string>& sequences,
                                   const LibraryGroup& group) {
  std::vector<std::string> rows(sequences.size(),
                                std::string(static_cast<std::size_t>(group.width), '-'));
  for (std::size_t k = 0; k < group.members.size(); ++k) {
    const int x = group.members[k];
    for (std::size_t p = 0; p < sequences[x].size(); ++p)
      rows[x][group.column[k][p]] = sequences[x][p];
  }
  return rows;
}

std::vector<std::string> alignByLibrary(const std::vector<std::string>& sequences,
                                        const GuideTree& tree, const std::vector<float>& weights,
                                        const PairLibrary& library, const LibrarySettings& settings,
                                        int threads) {
  if (sequences.empty()) return {};
  return groupRows(sequences,
                   alignGroupsByLibrary(sequences, tree, weights, library, settings, threads));
}

namespace {

// Whether a family of n sequences (n <= maxSequences) whose longest has `longest` letters fits
// the dense library's limit on the pairwise tables.
bool denseFits(const LibrarySettings& settings, std::size_t n, std::size_t longest) {
  const double l = static_cast<double>(longest);
  const double cells = static_cast<double>(n) * static_cast<double>(n - 1) / 2 * l * l;
  // Families that take the posterior weights may go up to their own limit on the tables.
  return cells <= settings.maxCells ||
         (settings.weights != LibraryWeights::kIdentity &&
          static_cast<int>(n) <= settings.posteriorTo && cells <= settings.posteriorCells);
}

std::size_t longestOf(const std::vector<std::string>& sequences) {
  std::size_t longest = 0;
  for (const std::string& q : sequences) longest = std::max(longest, q.size());
  return longest;
}

// Whether a family the library takes (usesLibrary) takes the sparse one.
bool takesSparse(const LibrarySettings& settings, const std::vector<std::string>& sequences) {
  const std::size_t n = sequences.size();
  return static_cast<int>(n) > settings.maxSequences ||
         (settings.sparseBelow && !denseFits(settings, n, longestOf(sequences)));
}

}  // namespace

bool usesLibrary(const LibrarySettings& settings, const std::vector<std::string>& sequences) {
  const std::size_t n = sequences.size();
  if (n < 3 || settings.maxSequences < 0) return false;
  const std::size_t longest = longestOf(sequences);
  if (longest > static_cast<std::size_t>(std::max(settings.maxLength, 0))) return false;
  if (static_cast<int>(n) <= settings.maxSequences) {
    if (denseFits(settings, n, longest)) return true;
    if (!settings.sparseBelow) return false;
  }
  if (static_cast<int>(n) > settings.sparseTo) return false;
  // The sparse library aligns about `partners` pairs a sequence, each of about its own length
  // squared (a few long members do not make every pair long).
  double squares = 0;
  for (const std::string& q : sequences)
    squares += static_cast<double>(q.size()) * static_cast<double>(q.size());
  return std::max(settings.partners, 1) * squares <= settings.sparseCells;
}

bool identitiesSuitLibrary(const LibrarySettings& settings, const std::vector<float>& weight,
                           int n) {
  std::vector<float> upper;
  if (n >= 2) upper.reserve(static_cast<std::size_t>(n) * (n - 1) / 2);
  for (int x = 0; x < n; ++x) {
    for (int y = x + 1; y < n; ++y) upper.push_back(weight[static_cast<std::size_t>(x) * n + y]);
  }
  return identitiesSuitLibrary(settings, std::move(upper));
}

bool identitiesSuitLibrary(const LibrarySettings& settings, std::vector<float> identities) {
  if (identities.empty()) return true;
  const double pairs = static_cast<double>(identities.size());
  double sum = 0;
  for (const float w : identities) sum += w;
  const double mean = sum / pairs;
  if (mean > settings.maxIdentity) return false;
  // The spread in a second pass about the mean: no cancellation of large sums.
  double squares = 0;
  for (const float w : identities) {
    const double d = w - mean;
    squares += d * d;
  }
  if (std::sqrt(squares / pairs) <= settings.maxSpread) return true;
  const auto quartile =
      identities.begin() + static_cast<std::ptrdiff_t>(identities.size() / 4);
  std::nth_element(identities.begin(), quartile, identities.end());
  return *quartile <= settings.farIdentity;
}

namespace {

// 1 - identity of each pair of rows of an alignment (over the columns where both hold a residue).
std::vector<float> rowDistances(const std::vector<std::string>& rows) {
  const std::size_t n = rows.size();
  std::vector<float> d(n * n, 0.0f);
  for (std::size_t x = 0; x < n; ++x) {
    for (std::size_t y = x + 1; y < n; ++y) {
      std::size_t both = 0;
      std::size_t same = 0;
      for (std::size_t c = 0; c < rows[x].size(); ++c) {
        if (rows[x][c] == '-' || rows[y][c] == '-') continue;
        ++both;
        same += rows[x][c] == rows[y][c];
      }
      const float v = both > 0 ? 1.0f - static_cast<float>(same) / static_cast<float>(both) : 1.0f;
      d[x * n + y] = v;
      d[y * n + x] = v;
    }
  }
  return d;
}

}  // namespace

namespace {

// The joins' alignment of the family, refined on the library where the settings ask for it.
std::vector<std::string> refinedRows(const std::vector<std::string>& sequences,
                                     const GuideTree& tree, const std::vector<float>& weights,
                                     const PairLibrary& library, const LibrarySettings& settings,
                                     const ScoreModel& model, int threads, LibraryGroup group,
                                     LibraryRefineStats* refined) {
  const std::size_t n = sequences.size();
  if (settings.refineWork > 0 && n > 2) {
    double letters = 0;
    for (const std::string& q : sequences) letters += static_cast<double>(q.size());
    const double mean = letters / static_cast<double>(n);
    const double count = static_cast<double>(n);
    // About one pass over the edges to the leaves: each of the n sequences against the rest,
    // a table of about mean^2 cells scored by the library's entries of n - 1 other sequences.
    LibraryRefineOptions options;
    options.cells = settings.refineWork * (count * mean * mean + 2.0 * count * count * mean);
    options.rounds = settings.refineRounds;
    options.leavesFirst = settings.refineLeavesFirst;
    options.seed = settings.refineSeed;
    options.bipartitions = settings.refineBipartitions;
    if (settings.refinePairCheck) {
      options.model = &model;
      options.sequences = &sequences;
    }
    options.threads = threads;
    options.threshold = settings.refineThreshold;
    const LibraryRefineStats stats =
        refineLibraryGroup(group, tree, weights, library, settings, options);
    if (refined) *refined = stats;
  }
  return groupRows(sequences, group);
}

}  // namespace

std::vector<std::string> libraryAlignment(const std::vector<std::string>& sequences,
                                          const ScoreModel& model, const LibrarySettings& settings,
                                          int threads, LibraryRefineStats* refined) {
  const int n = static_cast<int>(sequences.size());
  std::vector<int> lengths;
  for (const std::string& q : sequences) lengths.push_back(static_cast<int>(q.size()));
  if (takesSparse(settings, sequences)) {
    std::vector<KmerSet> kmers;
    kmers.reserve(sequences.size());
    for (const std::string& q : sequences) kmers.push_back(kmerSet(q, model, settings.kmer));
    const std::vector<float> distances = kmerDistanceMatrix(kmers, threads);
    const GuideTree tree = upgmaTree(distances, n);
    const std::vector<std::vector<int>> partners =
        libraryPartners(distances, n, settings.partners, settings.hubs, &tree, settings.perJoin);
    // Whether the family suits the library is judged by the pairs of a few sequences spread
    // over it with every other: a sample of the family's pairs that, unlike the nearest
    // partners', does not lean towards the close ones.
    if (settings.probes > 0) {
      const std::vector<std::vector<int>> star = libraryPartners(distances, n, 0, settings.probes);
      const PairAlignments probed = alignPairs(sequences, model, star, threads);
      std::vector<float> sample;
      for (int x = 0; x < n; ++x) {
        for (const int y : star[static_cast<std::size_t>(x)])
          if (y > x) sample.push_back(probed.weight[static_cast<std::size_t>(x) * n + y]);
      }
      LibrarySettings judged = settings;
      judged.farIdentity = settings.sparseFar;
      if (!identitiesSuitLibrary(judged, std::move(sample))) return {};
    }
    PairAlignments pairs = alignPairs(sequences, model, partners, threads);
    const bool weighed = settings.sparsePosterior && settings.weights == LibraryWeights::kAligned;
    if (weighed) {
      const std::vector<float> odds =
          emissionOdds(model, sequences, settings.scoreOffset, settings.hmm.scale);
      PairHmm hmm = settings.hmm;
      hmm.pathOnly = true;  // only the aligned pairs' posteriors weigh
      weighByPosteriors(pairs, pairPosteriors(sequences, model, odds, hmm, threads, &pairs));
    }
    const PairLibrary library = sparseConsistentLibrary(
        pairs, lengths, partners, settings.keep, threads,
        weighed && settings.consistency == Consistency::kProduct);
    // The sparse library's joins pay gap costs of their own (see sparseOpen).
    LibrarySettings joins = settings;
    joins.open = settings.sparseOpen;
    joins.extend = settings.sparseExtend;
    const std::vector<float> weights = sequenceWeights(tree, n);
    // Each pair of the library meets one join, where its two sequences first come together.
    const PairRuns runs = pairRuns(library, partners, threads);
    return refinedRows(sequences, tree, weights, library, joins, model, threads,
                       alignGroupsByLibrary(sequences, tree, weights, library, joins, threads,
                                            &runs),
                       refined);
  }
  const PairAlignments pairs = alignPairs(sequences, model, threads);
  std::vector<float> distances(static_cast<std::size_t>(n) * n, 0.0f);
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      if (x != y)
        distances[static_cast<std::size_t>(x) * n + y] =
            1.0f - pairs.weight[static_cast<std::size_t>(x) * n + y];
    }
  }
  if (!identitiesSuitLibrary(settings, pairs.weight, n)) return {};
  std::size_t longest = 0;
  for (const std::string& q : sequences) longest = std::max(longest, q.size());
  const double cells = static_cast<double>(n) * static_cast<double>(n - 1) / 2 *
                       static_cast<double>(longest) * static_cast<double>(longest);
  const bool posterior = settings.weights != LibraryWeights::kIdentity &&
                         n <= settings.posteriorTo && cells <= settings.posteriorCells;
  // The identity weights (and families beyond the posteriors' limits) keep the min form.
  const bool product = posterior && settings.consistency == Consistency::kProduct;
  const std::vector<int> thirds =
      settings.thirds > 0 ? spreadThirds(pairs, settings.thirds) : std::vector<int>{};
  const PairLibrary library = [&]() {
    if (!posterior) return consistentLibrary(pairs, lengths, settings.keep, threads, thirds, product);
    const std::vector<float> odds =
        emissionOdds(model, sequences, settings.scoreOffset, settings.hmm.scale);
    PairHmm hmm = settings.hmm;
    hmm.pathOnly = settings.weights == LibraryWeights::kAligned;
    const PairPosteriors posteriors = pairPosteriors(sequences, model, odds, hmm, threads, &pairs);
    PairLibrary made = [&]() {
      if (settings.weights == LibraryWeights::kAligned) {
        // One pair of residues a pair of sequences, as with identity weights: the fast form.
        PairAlignments weighted = pairs;
        weighByPosteriors(weighted, posteriors);
        return consistentLibrary(weighted, lengths, settings.keep, threads, thirds, product);
      }
      return transformLibrary(posteriorLibrary(posteriors, lengths), settings.consistency,
                              settings.keep, threads);
    }();
    for (int round = 1; round < settings.transforms; ++round)
      made = transformLibrary(made, settings.consistency, settings.keep, threads);
    return made;
  }();
  GuideTree tree = upgmaTree(distances, n);
  std::vector<float> weights = sequenceWeights(tree, n);
  LibraryGroup group = alignGroupsByLibrary(sequences, tree, weights, library, settings, threads);
  if (settings.realign) {
    tree = upgmaTree(rowDistances(groupRows(sequences, group)), n);
    weights = sequenceWeights(tree, n);
    group = alignGroupsByLibrary(sequences, tree, weights, library, settings, threads);
  }
  return refinedRows(sequences, tree, weights, library, settings, model, threads,
                     std::move(group), refined);
}

}  // namespace zorvi::profile
