#include "align/profile/anchored_alignment.h"

#include <algorithm>

#include "align/profile/guide_tree.h"
#include "align/profile/kmer_distance.h"
#include "align/profile/progressive.h"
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
  std::vector<std::string> laid = alignProgressive(pieces, tree, weights, model, threads);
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
  std::vector<bool> keep(width, false);
  for (const std::string& row : rows) {
    for (std::size_t c = 0; c < width; ++c) keep[c] = keep[c] || row[c] != '-';
  }
  if (std::find(keep.begin(), keep.end(), false) == keep.end()) return;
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
      const std::string& a = rows[x];
      const std::string& b = rows[y];
      std::size_t both = 0;
      std::size_t same = 0;
      for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c] == '-' || b[c] == '-') continue;
        ++both;
        same += a[c] == b[c];
      }
      const float v = both > 0 ? 1.0f - static_cast<float>(same) / static_cast<float>(both) : 1.0f;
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

// The rows: the kept backbone letters in columns of their own, the segments between them
// aligned progressively along `tree`.
std::vector<std::string> alignOnAnchors(const std::vector<std::string>& sequences,
                                        const std::string& backbone,
                                        const std::vector<std::size_t>& kept,
                                        const std::vector<std::vector<std::size_t>>& earliest,
                                        const GuideTree& tree, const ScoreModel& model,
                                        int threads) {
  const std::size_t n = sequences.size();
  const std::vector<float> weights = sequenceWeights(tree, static_cast<int>(n));
  std::vector<std::string> rows(n);
  std::vector<std::size_t> from(n, 0);
  std::vector<std::string> pieces(n);
  for (std::size_t a = 0; a <= kept.size(); ++a) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t to = a < kept.size() ? earliest[i][kept[a]] : sequences[i].size();
      pieces[i] = sequences[i].substr(from[i], to - from[i]);
      from[i] = to + 1;
    }
    // Only the ends of the whole rows take the cheaper terminal gaps; a segment that meets an
    // anchor column has inner gaps there.
    GapCosts gaps = model.gaps();
    gaps.terminalStart = a == 0;
    gaps.terminalEnd = a == kept.size();
    appendSegment(pieces, tree, weights, model.withGaps(gaps), threads, rows);
    if (a < kept.size()) {
      for (std::size_t i = 0; i < n; ++i) rows[i].push_back(backbone[kept[a]]);
    }
  }
  return rows;
}

}  // namespace

AccurateSettings defaultSettings(Alphabet alphabet) {
  // Measured on Pfam seeds and synthetic families (bench/run_accuracy.sh): gaps at the ends
  // cost what inner gaps cost, since cheaper end gaps let divergent ends slide apart.
  AccurateSettings s;
  if (alphabet == Alphabet::kDna) {
    s.gaps = GapCosts{16.0f, 4.0f, 16.0f, 4.0f};
  } else {
    s.gaps = GapCosts{10.0f, 1.5f, 10.0f, 1.5f};
  }
  // Chosen on the tuning families of bench/run_accuracy.sh (Pfam seeds and both generators):
  // a bonus of 3 on every residue pair keeps gappy profiles from sliding apart, and counting a
  // gap's opening half by the rows that really open it lets new gaps gather where gaps already
  // are (mean SP of the start 0.731 without either, 0.775 with both).
  s.scoreOffset = 3.0f;
  s.gaps.openByRows = 0.5f;
  return s;
}

std::vector<std::string> anchoredAlignment(const std::vector<std::string>& sequences,
                                           const std::string& backbone,
                                           const AccurateSettings& settings) {
  const std::size_t n = sequences.size();
  if (n == 0) return {};
  const Alphabet alphabet = detectAlphabet(sequences);
  const ScoreModel model(sequences, SubstitutionMatrix::forAlphabet(alphabet), settings.gaps,
                         settings.scoreOffset);
  const int k = settings.kmer > 0 ? settings.kmer : kmerLength(alphabet);

  // The anchors: backbone letters k with their place in every row.
  std::vector<std::vector<std::size_t>> earliest(n);
  bool anchored = settings.anchors != Anchors::kNone && !backbone.empty();
  for (std::size_t i = 0; anchored && i < n; ++i) {
    earliest[i] = earliestPlaces(sequences[i], backbone);
    anchored = !earliest[i].empty();
  }
  std::vector<std::size_t> kept;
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

  std::vector<std::string> rows =
      alignOnAnchors(sequences, backbone, kept, earliest,
                     guideTree(sequences, model, k, settings.fullTreeLimit, settings.threads), model,
                     settings.threads);
  std::size_t longest = 0;
  for (const std::string& q : sequences) longest = std::max(longest, q.size());
  const double cells = static_cast<double>(n) * static_cast<double>(longest) * static_cast<double>(longest);
  if (settings.realignLimit >= static_cast<int>(n) && n > 2 && cells <= settings.realignCells) {
    // Second pass: the tree from the first alignment's identities, and the segments again.
    rows = alignOnAnchors(sequences, backbone, kept, earliest,
                          upgmaTree(alignedDistances(rows, settings.threads), static_cast<int>(n)),
                          model, settings.threads);
  }
  dropGapColumns(rows);
  return rows;
}

}  // namespace zorvi::profile
