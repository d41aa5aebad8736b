/*
 * Merges several alignments of the same sequences into one and keeps it only when it ranks well
 * against them. betterConsensus drives the work: consensusFits checks the input,
 * consensusAlignment has candidateLibrary turn the columns into weighted residue pairs and aligns
 * the letters along a guide tree, and the result is summarized like a candidate and judged last in
 * the list. The check has to come first, since candidateLibrary reads a column for every residue
 * of every row. Rows of the library may be built in parallel, each filling its own lists and
 * sharing only a counter.
 */
#include "evolve/candidate_consensus.h"

#include <algorithm>
#include <atomic>

#include "align/profile/guide_tree.h"
#include "align/profile/library_join.h"
#include "align/profile/sequence_weights.h"
#include "run/thread_pool.h"

namespace zorvi {

std::optional<profile::PairLibrary> candidateLibrary(
    const std::vector<const std::vector<std::int32_t>*>& columns, const std::vector<int>& lengths,
    const std::vector<float>& weights, std::int64_t maxEntries, int threads) {
  using profile::LibraryEntry;
  const int rows = static_cast<int>(lengths.size());
  // base[x] counts the residues before row x, which numbers all residues in one run: lengths 3 and
  // 2 give 0, 3, 5, and residue 4 is place 1 of row 1.
  std::vector<std::size_t> base(static_cast<std::size_t>(rows) + 1, 0);
  for (int x = 0; x < rows; ++x) base[x + 1] = base[x] + static_cast<std::size_t>(lengths[x]);
  const std::size_t residues = base.back();
  std::vector<int> rowOf(residues);
  for (int x = 0; x < rows; ++x)
    std::fill(rowOf.begin() + static_cast<std::ptrdiff_t>(base[x]),
              rowOf.begin() + static_cast<std::ptrdiff_t>(base[x + 1]), x);
  // Each candidate's residues grouped by column (a counting sort), in increasing residue number
  // within a column, so that one candidate's partners of a residue come in (row, place) order.
  struct Buckets {
    // Column k holds members[start[k]] up to, not including, members[start[k + 1]].
    std::vector<std::size_t> start;
    std::vector<std::size_t> members;
  };
  std::vector<Buckets> buckets(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const std::vector<std::int32_t>& col = *columns[c];
    std::int32_t width = 0;
    for (std::size_t g = 0; g < residues; ++g) width = std::max(width, col[g] + 1);
    Buckets& b = buckets[c];
    b.start.assign(static_cast<std::size_t>(width) + 1, 0);
    for (std::size_t g = 0; g < residues; ++g) ++b.start[static_cast<std::size_t>(col[g]) + 1];
    for (std::size_t k = 1; k < b.start.size(); ++k) b.start[k] += b.start[k - 1];
    b.members.resize(residues);
    std::vector<std::size_t> next(b.start.begin(), b.start.end() - 1);
    for (std::size_t g = 0; g < residues; ++g)
      b.members[next[static_cast<std::size_t>(col[g])]++] = g;
  }
  // Sized before the rows are built, so that items can write to separate lists without a lock.
  std::vector<std::vector<LibraryEntry>> lists(residues);
  // Item x fills the lists of row x's residues only. A residue's partners in one candidate come
  // in increasing residue number, so the candidates' lists merge in one pass; the weight of a
  // pair is summed in candidate order.
  const std::size_t count = columns.size();
  // The entries of the rows built so far. A row gives up once they and its own pass the bound;
  // that only happens when the whole library would pass it, and the total after all rows says
  // so in any case.
  std::atomic<std::int64_t> built{0};
  const auto row = [&](std::size_t item, int) {
    const int x = static_cast<int>(item);
    std::int64_t mine = 0;
    std::vector<const std::size_t*> at(count);
    std::vector<const std::size_t*> end(count);
    for (std::size_t g = base[x]; g < base[x + 1]; ++g) {
      std::size_t most = 0;
      for (std::size_t c = 0; c < count; ++c) {
        const Buckets& b = buckets[c];
        const auto k = static_cast<std::size_t>((*columns[c])[g]);
        at[c] = b.members.data() + b.start[k];
        end[c] = b.members.data() + b.start[k + 1];
        most = std::max(most, static_cast<std::size_t>(end[c] - at[c]));
      }
      std::vector<LibraryEntry>& out = lists[g];
      out.reserve(most > 0 ? most - 1 : 0);
      for (;;) {
        // h becomes the smallest residue number not yet taken in any candidate; the value residues
        // marks that all are used up. With three candidates of weight 1/3 whose partners are 5, 5
        // and 7, the entries are 5 at 2/3 and 7 at 1/3.
        std::size_t h = residues;
        for (std::size_t c = 0; c < count; ++c) {
          if (at[c] != end[c]) h = std::min(h, *at[c]);
        }
        if (h == residues) break;
        float weight = 0.0f;
        for (std::size_t c = 0; c < count; ++c) {
          if (at[c] != end[c] && *at[c] == h) {
            weight += weights[c];
            ++at[c];
          }
        }
        // Residue g stands in its own column in every candidate, so h == g comes up too and is
        // dropped by the row test.
        const int y = rowOf[h];
        if (y != x) out.push_back({y, static_cast<int>(h - base[y]), weight});
      }
      mine += static_cast<std::int64_t>(out.size());
      if (built.load() + mine > maxEntries) {
        // Swapping with an empty vector gives the memory back, which clear need not do. mine is
        // still added, so built stays above the bound and the check after all rows returns none
        // whichever row gave up.
        for (std::size_t f = base[x]; f <= g; ++f) std::vector<LibraryEntry>().swap(lists[f]);
        built += mine;
        return;
      }
    }
    built += mine;
  };
  if (threads > 1 && rows >= 8) {
    sharedPool(threads).run(static_cast<std::size_t>(rows), row);
  } else {
    for (int x = 0; x < rows; ++x) row(static_cast<std::size_t>(x), 0);
  }
  if (built.load() > maxEntries) return std::nullopt;
  profile::PairLibrary library(lengths);
  library.assign(std::move(lists));
  return library;
}

bool consensusFits(const std::vector<CandidateSummary>& candidates, const std::vector<int>& lengths,
                   std::int64_t maxPairs) {
  const auto rows = static_cast<std::int64_t>(lengths.size());
  if (rows < 2 || candidates.size() < 2) return false;
  std::int64_t residues = 0;
  for (const int l : lengths) residues += std::max(l, 0);
  for (const CandidateSummary& c : candidates) {
    // A summary made from a sample of the rows usually holds fewer columns than there are
    // residues, and the library cannot be built from it.
    if (static_cast<std::int64_t>(c.columns.size()) != residues) return false;
  }
  // For example, 200 rows of 300 residues make 60,000 x 199 = 11,940,000, within the 12,582,912 of
  // kConsensusPairs.
  return residues * (rows - 1) <= maxPairs;
}

std::vector<std::string> consensusAlignment(const std::vector<CandidateSummary>& candidates,
                                            const std::vector<std::string>& letters, int threads) {
  const int n = static_cast<int>(letters.size());
  std::vector<int> lengths;
  lengths.reserve(letters.size());
  for (const std::string& l : letters) lengths.push_back(static_cast<int>(l.size()));
  std::vector<const std::vector<std::int32_t>*> columns;
  for (const CandidateSummary& c : candidates) columns.push_back(&c.columns);
  // With equal shares, a pair that every candidate aligns weighs about 1.
  const std::vector<float> weights(candidates.size(), 1.0f / static_cast<float>(candidates.size()));
  const std::optional<profile::PairLibrary> made =
      candidateLibrary(columns, lengths, weights, kConsensusEntries, threads);
  // betterConsensus reads the empty result as no consensus.
  if (!made) return {};
  const profile::PairLibrary& library = *made;

  // The guide tree: 1 - identity of each pair over the residue pairs the library aligns, each
  // counted by its weight.
  std::vector<double> both(static_cast<std::size_t>(n) * n, 0.0);
  std::vector<double> same(static_cast<std::size_t>(n) * n, 0.0);
  for (int x = 0; x < n; ++x) {
    for (int p = 0; p < lengths[x]; ++p) {
      for (const profile::LibraryEntry* e = library.begin(x, p); e != library.end(x, p); ++e) {
        // Each aligned pair stands in the lists of both its residues; counting from the lower row
        // alone takes it once and fills the upper triangle.
        if (e->seq < x) continue;
        const std::size_t at = static_cast<std::size_t>(x) * n + static_cast<std::size_t>(e->seq);
        both[at] += e->weight;
        same[at] += letters[x][p] == letters[e->seq][e->pos] ? e->weight : 0.0f;
      }
    }
  }
  std::vector<float> distances(static_cast<std::size_t>(n) * n, 0.0f);
  for (int x = 0; x < n; ++x) {
    for (int y = x + 1; y < n; ++y) {
      const std::size_t at = static_cast<std::size_t>(x) * n + static_cast<std::size_t>(y);
      // Rows with no aligned pair get 1, the greatest distance, which also avoids dividing by 0.
      // An aligned weight of 100 with 40 of it on equal letters gives 0.6.
      const float d = both[at] > 0 ? static_cast<float>(1.0 - same[at] / both[at]) : 1.0f;
      distances[at] = d;
      distances[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)] = d;
    }
  }
  const profile::GuideTree tree = profile::upgmaTree(std::move(distances), n);
  const profile::LibrarySettings joins;  // no gap costs: the library's weights alone decide
  return profile::alignByLibrary(letters, tree, profile::sequenceWeights(tree, n), library, joins,
                                 threads);
}

std::optional<Consensus> betterConsensus(const std::vector<CandidateSummary>& candidates,
                                         const std::vector<std::string>& letters, Alphabet alphabet,
                                         int threads) {
  std::vector<int> lengths;
  lengths.reserve(letters.size());
  for (const std::string& l : letters) lengths.push_back(static_cast<int>(l.size()));
  if (!consensusFits(candidates, lengths, kConsensusPairs)) return std::nullopt;
  Consensus consensus;
  consensus.rows = consensusAlignment(candidates, letters, threads);
  if (consensus.rows.empty()) return std::nullopt;
  const int rows = static_cast<int>(letters.size());
  // Every row is sampled, because the candidates' columns cover every row and sharedPairs matches
  // the two lists entry by entry.
  std::vector<int> every(letters.size());
  for (int r = 0; r < rows; ++r) every[static_cast<std::size_t>(r)] = r;
  consensus.summary = summarize(consensus.rows, rows, every);
  // Set before lastIsChosen ranks by it. objectivePairs depends on its two arguments alone, so the
  // same row count gives the same pairs on every call.
  consensus.summary.objective =
      pairObjective(consensus.rows, objectivePairs(rows, kObjectivePairs),
                    SubstitutionMatrix::forAlphabet(alphabet), objectiveGaps(alphabet));
  // The consensus goes in last because lastIsChosen judges the last entry against those before it.
  std::vector<CandidateSummary> all = candidates;
  all.push_back(consensus.summary);
  if (!lastIsChosen(all)) return std::nullopt;
  return consensus;
}

}  // namespace zorvi
