#include "align/profile/anchored_alignment.h"

#include <algorithm>

#include "align/profile/guide_tree.h"
#include "align/profile/kmer_distance.h"
#include "align/profile/progressive.h"
#include "align/profile/sequence_weights.h"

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

GuideTree guideTree(const std::vector<std::string>& sequences, const ScoreModel& model,
                    Alphabet alphabet, int fullTreeLimit) {
  const int n = static_cast<int>(sequences.size());
  const int k = kmerLength(alphabet);
  std::vector<KmerSet> kmers;
  kmers.reserve(sequences.size());
  for (const std::string& q : sequences) kmers.push_back(kmerSet(q, model, k));
  if (n > fullTreeLimit) return bisectingTree(kmers, fullTreeLimit);
  std::vector<float> d(static_cast<std::size_t>(n) * n, 0.0f);
  for (int x = 0; x < n; ++x) {
    for (int y = x + 1; y < n; ++y) {
      const float v = kmerDistance(kmers[x], kmers[y]);
      d[static_cast<std::size_t>(x) * n + y] = v;
      d[static_cast<std::size_t>(y) * n + x] = v;
    }
  }
  return upgmaTree(std::move(d), n);
}

// Appends the aligned segment rows to the output rows.
void appendSegment(const std::vector<std::string>& pieces, const GuideTree& tree,
                   const std::vector<float>& weights, const ScoreModel& model,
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
  const std::vector<std::string> laid = alignProgressive(pieces, tree, weights, model);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] += laid[i];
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

}  // namespace

AccurateSettings defaultSettings(Alphabet alphabet) {
  AccurateSettings s;
  if (alphabet == Alphabet::kDna) {
    s.gaps = GapCosts{16.0f, 4.0f, 8.0f, 2.0f};
  } else {
    s.gaps = GapCosts{10.0f, 1.0f, 5.0f, 0.5f};
  }
  return s;
}

std::vector<std::string> anchoredAlignment(const std::vector<std::string>& sequences,
                                           const std::string& backbone,
                                           const AccurateSettings& settings) {
  const std::size_t n = sequences.size();
  std::vector<std::string> rows(n);
  if (n == 0) return rows;
  const Alphabet alphabet = detectAlphabet(sequences);
  const ScoreModel model(sequences, SubstitutionMatrix::forAlphabet(alphabet), settings.gaps);
  const GuideTree tree = guideTree(sequences, model, alphabet, settings.fullTreeLimit);
  const std::vector<float> weights = sequenceWeights(tree, static_cast<int>(n));

  // The anchors: backbone letters k with their place in every row.
  std::vector<std::vector<std::size_t>> earliest(n);
  bool anchored = settings.anchors != Anchors::kNone && !backbone.empty();
  for (std::size_t i = 0; anchored && i < n; ++i) {
    earliest[i] = earliestPlaces(sequences[i], backbone);
    anchored = !earliest[i].empty();
  }
  std::vector<std::size_t> kept;
  if (anchored) {
    for (std::size_t k = 0; k < backbone.size(); ++k) kept.push_back(k);
    if (settings.anchors == Anchors::kForced) {
      std::vector<bool> forced(backbone.size(), true);
      for (std::size_t i = 0; i < n; ++i) {
        const std::vector<std::size_t> latest = latestPlaces(sequences[i], backbone);
        for (std::size_t k = 0; k < backbone.size(); ++k) {
          forced[k] = forced[k] && latest[k] == earliest[i][k];
        }
      }
      kept.clear();
      for (std::size_t k = 0; k < backbone.size(); ++k) {
        if (forced[k]) kept.push_back(k);
      }
    }
  }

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
    GapCosts gaps = settings.gaps;
    gaps.terminalStart = a == 0;
    gaps.terminalEnd = a == kept.size();
    appendSegment(pieces, tree, weights, model.withGaps(gaps), rows);
    if (a < kept.size()) {
      for (std::size_t i = 0; i < n; ++i) rows[i].push_back(backbone[kept[a]]);
    }
  }
  dropGapColumns(rows);
  return rows;
}

}  // namespace zorvi::profile
