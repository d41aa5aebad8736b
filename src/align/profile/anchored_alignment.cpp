#include "align/profile/anchored_alignment.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>

#include "align/profile/aligned_identity.h"
#include "align/profile/guide_tree.h"
#include "align/profile/kmer_distance.h"
#include "align/profile/library_refinement.h"
#include "align/profile/progressive.h"
#include "align/profile/refinement.h"
#include "align/profile/sequence_weights.h"
#include "run/thread_pool.h"

namespace zorvi::profile {

namespace {

// Earliest places of the backbone letters in a row (the places the default column walk gives
// them); empty when the backbone is not a subsequence of the row.
std::vector<std::size_t> earliestPlaces(const std::string& row, const std::string& backbone) {
  std::vector<std::size_t> at;
  std::size_t c = 0;
  for (const char b : backbone) {
    while (c < row.size() && row[c] != b) ++c;
    if (c == row.size()) return {};
    at.push_back(c++);
  }
  return at;
}

std::vector<std::size_t> latestPlaces(const std::string& row, const std::string& backbone) {
  std::vector<std::size_t> at(backbone.size());
  std::size_t c = row.size();
  for (std::size_t k = backbone.size(); k-- > 0;) {
    while (c > 0 && row[c - 1] != backbone[k]) --c;
    at[k] = --c;
  }
  return at;
}

GuideTree guideTree(const std::vector<std::string>& sequences, const ScoreModel& model, int k,
                    int fullTreeLimit, int threads) {
  const int n = static_cast<int>(sequences.size());
  std::vector<KmerSet> kmers;
  kmers.reserve(sequences.size());
  for (const std::string& q : sequences) kmers.push_back(kmerSet(q, model, k));
  if (n > fullTreeLimit) return bisectingTree(kmers, fullTreeLimit, threads);
  return upgmaTree(kmerDistanceMatrix(kmers, threads), n);
}

// Appends the aligned segment rows to the output rows.
void appendSegment(const std::vector<std::string>& pieces, const GuideTree& tree,
                   const std::vector<float>& weights, const ScoreModel& model, int threads,
                   const std::function<void()>* joined, double sparseShare,
                   std::vector<std::string>& rows) {
  bool allEmpty = true;
  bool allEqual = true;
  for (const std::string& piece : pieces) {
    allEmpty = allEmpty && piece.empty();
    allEqual = allEqual && piece == pieces[0];
  }
  if (allEmpty) return;
  if (allEqual) {
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] += pieces[i];
    return;
  }
  // Each laid row is let go as soon as it is taken, so that the segment's rows and the rows
  // they join are not both held whole.
  std::vector<std::string> laid =
      alignProgressive(pieces, tree, weights, model, threads, joined, sparseShare);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].empty()) {
      rows[i] = std::move(laid[i]);
    } else {
      rows[i] += laid[i];
    }
    laid[i] = std::string();
  }
}

// Deletes the columns that are '-' in every row (possible only with '-' in the input).
void dropGapColumns(std::vector<std::string>& rows) {
  if (rows.empty()) return;
  const std::size_t width = rows[0].size();
  // A byte a column, or'ed in row after row in a straight loop (vector code): on a large family
  // this reads every cell of the alignment, so it must cost no more than reading them.
  std::vector<unsigned char> keep(width, 0);
  unsigned char* __restrict seen = keep.data();
  for (const std::string& row : rows) {
    const char* __restrict text = row.data();
    for (std::size_t c = 0; c < width; ++c) seen[c] |= static_cast<unsigned char>(text[c] != '-');
  }
  if (std::find(keep.begin(), keep.end(), 0) == keep.end()) return;
  for (std::string& row : rows) {
    std::string kept;
    for (std::size_t c = 0; c < width; ++c) {
      if (keep[c]) kept.push_back(row[c]);
    }
    row = std::move(kept);
  }
}

// Distances from an alignment: 1 - the share of identical residues among the columns where
// both rows hold one (1 when there is none). A better guide than k-mer counts once the rows
// are aligned.
std::vector<float> alignedDistances(const std::vector<std::string>& rows, int threads) {
  const std::size_t n = rows.size();
  std::vector<float> d(n * n, 0.0f);
  // Row x writes only the cells of its pairs with the rows after it, so threads may share the
  // rows.
  const auto row = [&](std::size_t x, int) {
    for (std::size_t y = x + 1; y < n; ++y) {
      const PairIdentity counts = pairIdentity(rows[x].data(), rows[y].data(), rows[x].size());
      const float v = counts.both > 0 ? 1.0f - static_cast<float>(counts.same) /
                                                   static_cast<float>(counts.both)
                                      : 1.0f;
      d[x * n + y] = v;
      d[y * n + x] = v;
    }
  };
  if (threads > 1 && n >= 16) {
    sharedPool(threads).run(n, row);
  } else {
    for (std::size_t x = 0; x < n; ++x) row(x, 0);
  }
  return d;
}

// The progress of the segments' joins, told to settings.progress under `step`: n - 1 joins a
// segment, those of a segment without joins at once.
class SegmentProgress {
 public:
  SegmentProgress(const AccurateSettings& settings, const char* step, std::size_t n,
                  std::size_t segments)
      : perSegment_(static_cast<std::int64_t>(n) - 1),
        total_(static_cast<int>(
            std::min<std::int64_t>(perSegment_ * static_cast<std::int64_t>(segments), INT_MAX))) {
    if (!settings.progress) return;
    onJoin_ = [this, &settings, step] {
      settings.progress(step, static_cast<int>(std::min<std::int64_t>(++joins_, total_)), total_);
    };
    settings.progress(step, 0, total_);
  }
  SegmentProgress(const SegmentProgress&) = delete;
  SegmentProgress& operator=(const SegmentProgress&) = delete;

  // What the joins call, or null when nobody watches.
  std::function<void()>* onJoin() { return onJoin_ ? &onJoin_ : nullptr; }
  // Segment a is aligned, its joins counted whether it had them or not.
  void segmentDone(std::size_t a) { joins_ = perSegment_ * static_cast<std::int64_t>(a + 1); }

 private:
  const std::int64_t perSegment_;
  const int total_;
  std::atomic<std::int64_t> joins_{0};
  std::function<void()> onJoin_;
};

// Segment a of every row: the bytes before the kept backbone letter a (after the last one: to
// the row's end), from where the previous segment's anchor left `from`.
void cutSegment(const std::vector<std::string>& sequences, const std::vector<std::size_t>& kept,
                const std::vector<std::vector<std::size_t>>& earliest, std::size_t a,
                std::vector<std::size_t>& from, std::vector<std::string>& pieces) {
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const std::size_t to = a < kept.size() ? earliest[i][kept[a]] : sequences[i].size();
    pieces[i] = sequences[i].substr(from[i], to - from[i]);
    from[i] = to + 1;
  }
}

// The model of segment a: only the ends of the whole rows take the cheaper terminal gaps; a
// segment that meets an anchor column has inner gaps there.
ScoreModel segmentModel(const ScoreModel& model, std::size_t a, std::size_t anchors) {
  GapCosts gaps = model.gaps();
  gaps.terminalStart = a == 0;
  gaps.terminalEnd = a == anchors;
  return model.withGaps(gaps);
}

// The rows: the kept backbone letters in columns of their own, the segments between them
// aligned progressively along `tree`.
std::vector<std::string> alignOnAnchors(const std::vector<std::string>& sequences,
                                        const std::string& backbone,
                                        const std::vector<std::size_t>& kept,
                                        const std::vector<std::vector<std::size_t>>& earliest,
                                        const GuideTree& tree, const ScoreModel& model,
                                        const AccurateSettings& settings, const char* step) {
  const int threads = settings.threads;
  const std::size_t n = sequences.size();
  const double sparseShare =
      n >= static_cast<std::size_t>(std::max(settings.sparseFrom, 0)) ? settings.sparseShare : 0.0;
  const std::vector<float> weights = sequenceWeights(tree, static_cast<int>(n));
  std::vector<std::string> rows(n);
  std::vector<std::size_t> from(n, 0);
  std::vector<std::string> pieces(n);
  SegmentProgress progress(settings, step, n, kept.size() + 1);
  for (std::size_t a = 0; a <= kept.size(); ++a) {
    cutSegment(sequences, kept, earliest, a, from, pieces);
    appendSegment(pieces, tree, weights, segmentModel(model, a, kept.size()), threads,
                  progress.onJoin(), sparseShare, rows);
    progress.segmentDone(a);
    if (a < kept.size()) {
      for (std::size_t i = 0; i < n; ++i) rows[i].push_back(backbone[kept[a]]);
    }
  }
  return rows;
}

// alignOnAnchors's alignment as the rows' column maps: columns[i][k] is the column of byte k of
// sequences[i]. Returns the width.
std::int64_t alignOnAnchorsColumns(const std::vector<std::string>& sequences,
                                   const std::vector<std::size_t>& kept,
                                   const std::vector<std::vector<std::size_t>>& earliest,
                                   const GuideTree& tree, const ScoreModel& model,
                                   const AccurateSettings& settings, const char* step,
                                   std::vector<std::vector<std::int32_t>>& columns) {
  const int threads = settings.threads;
  const std::size_t n = sequences.size();
  const double sparseShare =
      n >= static_cast<std::size_t>(std::max(settings.sparseFrom, 0)) ? settings.sparseShare : 0.0;
  const std::vector<float> weights = sequenceWeights(tree, static_cast<int>(n));
  columns.assign(n, std::vector<std::int32_t>());
  for (std::size_t i = 0; i < n; ++i) columns[i].reserve(sequences[i].size());
  std::int64_t width = 0;
  std::vector<std::size_t> from(n, 0);
  std::vector<std::string> pieces(n);
  std::vector<std::vector<int>> maps;
  SegmentProgress progress(settings, step, n, kept.size() + 1);
  for (std::size_t a = 0; a <= kept.size(); ++a) {
    cutSegment(sequences, kept, earliest, a, from, pieces);
    bool allEmpty = true;
    bool allEqual = true;
    for (const std::string& piece : pieces) {
      allEmpty = allEmpty && piece.empty();
      allEqual = allEqual && piece == pieces[0];
    }
    if (allEqual) {
      // Every row holds the same bytes here, one column each.
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < pieces[i].size(); ++k) {
          columns[i].push_back(static_cast<std::int32_t>(width + static_cast<std::int64_t>(k)));
        }
      }
      width += static_cast<std::int64_t>(pieces[0].size());
    } else if (!allEmpty) {
      const int laid =
          alignProgressiveColumns(pieces, tree, weights, segmentModel(model, a, kept.size()),
                                  threads, progress.onJoin(), sparseShare, maps);
      for (std::size_t i = 0; i < n; ++i) {
        for (const int c : maps[i]) columns[i].push_back(static_cast<std::int32_t>(width + c));
        maps[i] = std::vector<int>();
      }
      width += laid;
    }
    progress.segmentDone(a);
    if (a < kept.size()) {
      for (std::size_t i = 0; i < n; ++i) columns[i].push_back(static_cast<std::int32_t>(width));
      ++width;
    }
  }
  return width;
}

}  // namespace

double endOverhang(const std::vector<std::string>& rows) {
  if (rows.empty()) return 0.0;
  const std::size_t width = rows.front().size();
  // before[c]: the residues of all rows in the columns before c.
  std::vector<double> before(width + 1, 0.0);
  for (const std::string& row : rows) {
    for (std::size_t c = 0; c < row.size() && c < width; ++c) {
      if (row[c] != '-') before[c + 1] += 1.0;
    }
  }
  for (std::size_t c = 0; c < width; ++c) before[c + 1] += before[c];
  const double total = before[width];
  if (total <= 0) return 0.0;
  double sum = 0;
  std::vector<std::size_t> places;
  for (const std::string& row : rows) {
    places.clear();
    for (std::size_t c = 0; c < row.size() && c < width; ++c) {
      if (row[c] != '-') places.push_back(c);
    }
    if (places.empty()) continue;
    const std::size_t length = places.size();
    const std::size_t cut = length / 20;
    const std::size_t first = places[cut];
    const std::size_t last = places[length - 1 - cut];
    const double beyond = before[first] + (total - before[last + 1]);
    const double excess =
        beyond / total - 2.0 * static_cast<double>(cut) / static_cast<double>(length);
    sum += std::max(0.0, excess);
  }
  return sum / static_cast<double>(rows.size());
}

namespace {

// The scores of the pair library at these gap costs (the family's, see familyGaps).
ScoreModel familyModel(const std::vector<std::string>& sequences, const AccurateSettings& settings,
                       const GapCosts& gaps) {
  const bool dna = detectAlphabet(sequences) == Alphabet::kDna;
  if (dna && settings.baseScores.size() == 256 * 256)
    return ScoreModel(sequences, settings.baseScores, gaps, settings.scoreOffset);
  return !dna && settings.proteinScores.size() == 256 * 256
             ? ScoreModel(sequences, settings.proteinScores, gaps, settings.scoreOffset)
             : ScoreModel(sequences,
                          dna ? SubstitutionMatrix::nucleotides(settings.bases.match,
                                                                settings.bases.transition,
                                                                settings.bases.transversion)
                              : SubstitutionMatrix::blosum62(),
                          gaps, settings.scoreOffset);
}

// The model of the guide-tree path: the pair library's, with the end gaps scaled by treeTerm.
ScoreModel treeModel(const ScoreModel& libraryModel, const AccurateSettings& settings) {
  GapCosts gaps = libraryModel.gaps();
  gaps.termOpen *= settings.treeTerm;
  gaps.termExtend *= settings.treeTerm;
  return libraryModel.withGaps(gaps);
}

// The anchors: the kept backbone letters (indices into the backbone) and every backbone letter's
// place in every row.
void anchorPlaces(const std::vector<std::string>& sequences, const std::string& backbone,
                  const AccurateSettings& settings, std::vector<std::vector<std::size_t>>& earliest,
                  std::vector<std::size_t>& kept) {
  const std::size_t n = sequences.size();
  earliest.assign(n, std::vector<std::size_t>());
  bool anchored = settings.anchors != Anchors::kNone && !backbone.empty();
  for (std::size_t i = 0; anchored && i < n; ++i) {
    earliest[i] = earliestPlaces(sequences[i], backbone);
    anchored = !earliest[i].empty();
  }
  kept.clear();
  if (anchored) {
    for (std::size_t b = 0; b < backbone.size(); ++b) kept.push_back(b);
    if (settings.anchors == Anchors::kForced) {
      std::vector<bool> forced(backbone.size(), true);
      for (std::size_t i = 0; i < n; ++i) {
        const std::vector<std::size_t> latest = latestPlaces(sequences[i], backbone);
        for (std::size_t b = 0; b < backbone.size(); ++b) {
          forced[b] = forced[b] && latest[b] == earliest[i][b];
        }
      }
      kept.clear();
      for (std::size_t b = 0; b < backbone.size(); ++b) {
        if (forced[b]) kept.push_back(b);
      }
    }
  }
}

// Whether the second pass runs: a tree from the first alignment and the segments again.
bool realigns(const std::vector<std::string>& sequences, const AccurateSettings& settings) {
  const std::size_t n = sequences.size();
  std::size_t longest = 0;
  for (const std::string& q : sequences) longest = std::max(longest, q.size());
  const double cells =
      static_cast<double>(n) * static_cast<double>(longest) * static_cast<double>(longest);
  return settings.realignLimit >= static_cast<int>(n) && n > 2 && cells <= settings.realignCells;
}

bool refines(std::size_t n, const AccurateSettings& settings) {
  return settings.refineWork > 0 && n > 2 &&
         n <= static_cast<std::size_t>(std::max(settings.refineLimit, 0));
}

// The alignment of anchoredAlignment at these gap costs.
std::vector<std::string> alignWithGaps(const std::vector<std::string>& sequences,
                                       const std::string& backbone,
                                       const AccurateSettings& settings, Alphabet alphabet,
                                       const GapCosts& gaps, RefineStats* refined) {
  const std::size_t n = sequences.size();
  const ScoreModel libraryModel = familyModel(sequences, settings, gaps);
  const int k = settings.kmer > 0 ? settings.kmer : kmerLength(alphabet);
  if (usesLibrary(settings.library, sequences)) {
    LibrarySettings library = settings.library;
    library.kmer = k;
    LibraryRefineStats stats;
    library.scoreOffset = settings.scoreOffset;
    std::vector<std::string> rows =
        libraryAlignment(sequences, libraryModel, library, settings.threads, &stats);
    if (!rows.empty()) {
      if (refined) {
        refined->visited = stats.visited;
        refined->accepted = stats.accepted;
        refined->rounds = stats.rounds;
        refined->cells = stats.cells;
      }
      dropGapColumns(rows);
      return rows;
    }
  }
  const ScoreModel model = treeModel(libraryModel, settings);
  std::vector<std::vector<std::size_t>> earliest;
  std::vector<std::size_t> kept;
  anchorPlaces(sequences, backbone, settings, earliest, kept);

  if (settings.progress) settings.progress("guide tree", 0, 0);
  GuideTree tree = guideTree(sequences, model, k, settings.fullTreeLimit, settings.threads);
  std::vector<std::string> rows = alignOnAnchors(sequences, backbone, kept, earliest, tree, model,
                                                 settings, "profile alignment");
  double letters = 0;
  for (const std::string& q : sequences) letters += static_cast<double>(q.size());
  if (realigns(sequences, settings)) {
    // Second pass: the tree from the first alignment's identities, and the segments again.
    if (settings.progress) settings.progress("second guide tree", 0, 0);
    tree = upgmaTree(alignedDistances(rows, settings.threads), static_cast<int>(n));
    rows = alignOnAnchors(sequences, backbone, kept, earliest, tree, model, settings,
                          "profile realignment");
  }
  dropGapColumns(rows);
  if (refines(n, settings)) {
    // The work allowed grows as the progressive pass does: sequences x (mean length)^2.
    if (settings.progress) settings.progress("refinement", 0, 0);
    const double mean = letters / static_cast<double>(n);
    RefineOptions options;
    options.cells = std::max(settings.refineMinCells,
                             settings.refineWork * static_cast<double>(n) * mean * mean);
    options.rounds = settings.refineRounds;
    options.seed = settings.refineSeed;
    options.pairRows = static_cast<std::size_t>(std::max(settings.refinePairRows, 1));
    options.threads = settings.threads;
    const RefineStats stats =
        refineAlignment(rows, tree, sequenceWeights(tree, static_cast<int>(n)), model, options);
    if (refined) *refined = stats;
  }
  dropGapColumns(rows);
  return rows;
}

// The family's gap costs: with the ragged ones only where a quick alignment at the usual end
// costs (one progressive pass along the guide tree: no pair library, second tree or
// refinement) leaves members short of the family's ends.
GapCosts familyCosts(const std::vector<std::string>& sequences, const std::string& backbone,
                     const AccurateSettings& settings, Alphabet alphabet) {
  const std::size_t n = sequences.size();
  const GapCosts ragged = familyGaps(settings, alphabet, n, lengthVariation(sequences));
  if (settings.raggedOverhang <= 0) return ragged;
  const GapCosts usual = familyGaps(settings, alphabet, n, 0.0);
  const bool differ = ragged.termOpen != usual.termOpen || ragged.termExtend != usual.termExtend;
  if (!differ) return usual;
  AccurateSettings quick = settings;
  // Neither library: with no dense one every family up to sparseTo members would take the
  // sparse one, its pairwise alignments and posteriors included.
  quick.library.maxSequences = 0;
  quick.library.sparseTo = 0;
  quick.realignLimit = 0;
  quick.refineWork = 0;
  quick.progress = nullptr;
  // Of a large family, members spread evenly through the input stand for it.
  std::vector<std::string> sample;
  const std::size_t most = static_cast<std::size_t>(std::max(settings.raggedProbe, 2));
  if (n > most) {
    for (std::size_t i = 0; i < most; ++i) sample.push_back(sequences[i * n / most]);
  }
  const std::vector<std::string> probe =
      alignWithGaps(sample.empty() ? sequences : sample, backbone, quick, alphabet, usual, nullptr);
  return endOverhang(probe) >= settings.raggedOverhang ? ragged : usual;
}

// The settings with the residue-pair bonus of a family of n sequences (see familyOffset),
// taken once for the whole family: the quick alignment of familyCosts aligns a sample of it.
AccurateSettings sizedSettings(const AccurateSettings& settings, Alphabet alphabet,
                               std::size_t n) {
  AccurateSettings sized = settings;
  sized.scoreOffset = familyOffset(settings, alphabet, n);
  return sized;
}

}  // namespace

std::vector<std::string> anchoredAlignment(const std::vector<std::string>& sequences,
                                           const std::string& backbone,
                                           const AccurateSettings& settings, RefineStats* refined) {
  if (sequences.empty()) return {};
  const Alphabet alphabet = detectAlphabet(sequences);
  const AccurateSettings sized = sizedSettings(settings, alphabet, sequences.size());
  return alignWithGaps(sequences, backbone, sized, alphabet,
                       familyCosts(sequences, backbone, sized, alphabet), refined);
}

CompactRows anchoredCompactAlignment(const std::vector<std::string>& sequences,
                                     const std::string& backbone,
                                     const AccurateSettings& settings) {
  const std::size_t n = sequences.size();
  if (n == 0 || usesLibrary(settings.library, sequences) || realigns(sequences, settings) ||
      refines(n, settings)) {
    return compactRows(anchoredAlignment(sequences, backbone, settings));
  }
  const Alphabet alphabet = detectAlphabet(sequences);
  const AccurateSettings sized = sizedSettings(settings, alphabet, n);
  const ScoreModel model = treeModel(
      familyModel(sequences, sized, familyCosts(sequences, backbone, sized, alphabet)), sized);
  const int k = settings.kmer > 0 ? settings.kmer : kmerLength(alphabet);
  std::vector<std::vector<std::size_t>> earliest;
  std::vector<std::size_t> kept;
  anchorPlaces(sequences, backbone, settings, earliest, kept);
  if (settings.progress) settings.progress("guide tree", 0, 0);
  const GuideTree tree = guideTree(sequences, model, k, settings.fullTreeLimit, settings.threads);
  CompactRows rows;
  const std::int64_t width = alignOnAnchorsColumns(sequences, kept, earliest, tree, model, settings,
                                                   "profile alignment", rows.columns);
  // A '-' of the input is a gap like any other; the columns no letter holds go, as
  // dropGapColumns deletes them from laid-out rows.
  rows.letters.resize(n);
  std::vector<std::int32_t> renumbered(static_cast<std::size_t>(width), 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& q = sequences[i];
    std::vector<std::int32_t>& columns = rows.columns[i];
    std::size_t out = 0;
    rows.letters[i].reserve(q.size());
    for (std::size_t b = 0; b < q.size(); ++b) {
      if (q[b] == '-') continue;
      rows.letters[i].push_back(q[b]);
      columns[out++] = columns[b];
      renumbered[static_cast<std::size_t>(columns[b])] = 1;
    }
    columns.resize(out);
  }
  std::int32_t next = 0;
  for (std::int32_t& c : renumbered) {
    const std::int32_t held = c;
    c = next;
    next += held;
  }
  rows.width = next;
  if (next != width) {
    for (std::vector<std::int32_t>& columns : rows.columns) {
      for (std::int32_t& c : columns) c = renumbered[static_cast<std::size_t>(c)];
    }
  }
  return rows;
}

}  // namespace zorvi::profile
