/*
 * Reduces alignments of the same sequences to numbers that can be compared without the rows, and
 * picks one by them. summarize turns gapped rows into columns and fingerprints but leaves the
 * objective at 0, so the caller sets it from pairObjective before a choice is made. Both choosers
 * rank through placeCandidates, which counts common residue pairs with sharedPairs, while
 * columnSupport reads the fingerprints alone. No function keeps state between calls.
 */
#include "evolve/candidate_choice.h"

#include <algorithm>

namespace zorvi {

// Strides are tried upward from 1 and the first that fits wins: four rows of 100 residues with a
// budget of 250 give 400 at stride 1 and 200 at stride 2, so rows 0 and 2 are returned.
std::vector<int> sampledRows(const std::vector<int>& lengths, std::int64_t residueBudget) {
  const int rows = static_cast<int>(lengths.size());
  for (int stride = 1; stride <= rows; ++stride) {
    std::int64_t residues = 0;
    for (int r = 0; r < rows; r += stride)
      residues += std::max(lengths[static_cast<std::size_t>(r)], 0);
    // The last stride leaves row 0 alone and is taken even over the budget, so a family with rows
    // never gets an empty sample.
    if (residues <= residueBudget || stride == rows) {
      std::vector<int> sample;
      for (int r = 0; r < rows; r += stride) sample.push_back(r);
      return sample;
    }
  }
  return {};
}

std::uint64_t residueMix(int row, std::int64_t place) {
  // splitmix64's finaliser over the pair: nearby residues get unrelated values.
  std::uint64_t z = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32) ^
                    static_cast<std::uint64_t>(place) ^ 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::vector<std::pair<int, int>> objectivePairs(int rows, int count) {
  std::vector<std::pair<int, int>> pairs;
  if (rows < 2 || count <= 0) return pairs;
  // Widened before multiplying: 100,000 rows make 4,999,950,000 pairs, more than a 32-bit int
  // holds.
  const std::int64_t all = static_cast<std::int64_t>(rows) * (rows - 1) / 2;
  if (all <= count) {
    for (int r = 0; r < rows; ++r) {
      for (int s = r + 1; s < rows; ++s) pairs.emplace_back(r, s);
    }
    return pairs;
  }
  const auto n = static_cast<std::uint64_t>(rows);
  for (int k = 0; k < count; ++k) {
    const auto r = static_cast<int>(residueMix(k, 1) % n);
    // Drawing from n - 1 values and stepping over r keeps the two rows distinct without a retry:
    // with 5 rows and r = 2, the draws 0, 1, 2, 3 become 0, 1, 3, 4.
    auto s = static_cast<int>(residueMix(k, 2) % (n - 1));
    if (s >= r) ++s;
    pairs.emplace_back(r, s);
  }
  return pairs;
}

ObjectiveGaps objectiveGaps(Alphabet alphabet) {
  // Chosen on the tuning families among the costs 5, 10 and 16 to open with 1 and 1.5 to extend
  // for protein, and these scaled like the profile costs for DNA.
  return alphabet == Alphabet::kDna ? ObjectiveGaps{16.0, 4.0} : ObjectiveGaps{10.0, 1.0};
}

double pairObjective(const std::vector<std::string>& rows,
                     const std::vector<std::pair<int, int>>& pairs,
                     const SubstitutionMatrix& matrix, ObjectiveGaps gaps) {
  double total = 0;
  for (const auto& [r, s] : pairs) {
    const std::string& a = rows[static_cast<std::size_t>(r)];
    const std::string& b = rows[static_cast<std::size_t>(s)];
    const std::size_t width = std::min(a.size(), b.size());
    const std::size_t firstA = a.find_first_not_of('-');
    const std::size_t firstB = b.find_first_not_of('-');
    // A row of gaps alone has no first letter to bound its end gaps, so the pair adds nothing.
    if (firstA == std::string::npos || firstB == std::string::npos) continue;
    const std::size_t lastA = a.find_last_not_of('-');
    const std::size_t lastB = b.find_last_not_of('-');
    double score = 0;
    bool inGapA = false;  // the last column counted was a gap in a against a letter of b
    bool inGapB = false;
    // A column with gaps in both rows changes neither flag, so a gap run goes on across it: with a
    // = A---C and b = AG-GC at costs 10 and 1, columns 1 and 3 cost 11 + 1, not 22.
    for (std::size_t c = 0; c < width; ++c) {
      const bool letterA = a[c] != '-';
      const bool letterB = b[c] != '-';
      if (letterA && letterB) {
        score += matrix(a[c], b[c]);
        inGapA = inGapB = false;
      } else if (letterB) {
        if (c < firstA || c > lastA) {
          inGapA = false;
        } else {
          score -= gaps.extend + (inGapA ? 0.0 : gaps.open);
          inGapA = true;
        }
        inGapB = false;
      } else if (letterA) {
        if (c < firstB || c > lastB) {
          inGapB = false;
        } else {
          score -= gaps.extend + (inGapB ? 0.0 : gaps.open);
          inGapB = true;
        }
        inGapA = false;
      }
    }
    total += score;
  }
  return total;
}

CandidateSummary summarize(const std::vector<std::string>& rows, int total,
                           const std::vector<int>& sample) {
  CandidateSummary summary;
  const std::size_t count = std::min(rows.size(), static_cast<std::size_t>(std::max(total, 0)));
  const std::size_t width = count == 0 ? 0 : rows[0].size();
  summary.fingerprints.assign(width, 0);
  for (std::size_t r = 0; r < count; ++r) {
    const std::string& row = rows[r];
    std::int64_t place = 0;
    for (std::size_t c = 0; c < width; ++c) {
      if (row[c] == '-') continue;
      // place counts letters and not columns, so a residue has the same mix wherever the gaps put
      // it. The unsigned sum may wrap and does not depend on order; a column of gaps alone keeps
      // 0.
      summary.fingerprints[c] += residueMix(static_cast<int>(r), place);
      ++place;
    }
  }
  // Entry i names the same residue in two summaries only when both were made with the same sample
  // of the same sequences, which sharedPairs relies on.
  for (int r : sample) {
    const std::string& row = rows[static_cast<std::size_t>(r)];
    for (std::size_t c = 0; c < width; ++c) {
      if (row[c] != '-') summary.columns.push_back(static_cast<std::int32_t>(c));
    }
  }
  return summary;
}

std::int64_t sharedPairs(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0) return 0;
  const std::int32_t widthA =
      *std::max_element(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n)) + 1;
  const std::int32_t widthB =
      *std::max_element(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)) + 1;
  // The residues grouped by their column in a (a counting sort), each carrying its column in b.
  std::vector<std::int64_t> start(static_cast<std::size_t>(widthA) + 1, 0);
  // Counting one slot up makes the running sum yield offsets: a = 0, 2, 0 gives start = 0, 2, 2,
  // 3, so column c owns start[c] up to, not including, start[c + 1].
  for (std::size_t i = 0; i < n; ++i) ++start[static_cast<std::size_t>(a[i]) + 1];
  for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  std::vector<std::int32_t> grouped(n);
  {
    std::vector<std::int64_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
      grouped[static_cast<std::size_t>(next[static_cast<std::size_t>(a[i])]++)] = b[i];
    }
  }
  // Within one column of a, the residues that also share a column of b make the shared pairs.
  std::vector<std::int32_t> count(static_cast<std::size_t>(widthB), 0);
  std::int64_t shared = 0;
  for (std::size_t c = 0; c + 1 < start.size(); ++c) {
    const auto first = static_cast<std::size_t>(start[c]);
    const auto last = static_cast<std::size_t>(start[c + 1]);
    // Each residue adds the number of earlier ones with its column in b, so m of them together add
    // m(m - 1)/2: columns 4, 4, 7 add 0, 1, 0.
    for (std::size_t i = first; i < last; ++i)
      shared += count[static_cast<std::size_t>(grouped[i])]++;
    // Only the touched counters are cleared; clearing the whole array would cost the width of b
    // for each column of a.
    for (std::size_t i = first; i < last; ++i) count[static_cast<std::size_t>(grouped[i])] = 0;
  }
  return shared;
}

namespace {

// Every candidate's agreement (the residue pairs it shares with all the others) and its place:
// how many others are better by the objective, plus how many by the agreement.
struct Placing {
  std::vector<std::int64_t> agreement;
  std::vector<std::size_t> place;
};

Placing placeCandidates(const std::vector<CandidateSummary>& candidates) {
  const std::size_t n = candidates.size();
  Placing p{std::vector<std::int64_t>(n, 0), std::vector<std::size_t>(n, 0)};
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::int64_t shared = sharedPairs(candidates[i].columns, candidates[j].columns);
      p.agreement[i] += shared;
      p.agreement[j] += shared;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      // Strict comparisons give ties the same place and add nothing for a candidate against
      // itself. Objectives 50, 40, 30 with agreements 5, 9, 9 give places 2, 1, 2.
      p.place[i] += candidates[j].objective > candidates[i].objective ? 1 : 0;
      p.place[i] += p.agreement[j] > p.agreement[i] ? 1 : 0;
    }
  }
  return p;
}

int bestPlaced(const std::vector<CandidateSummary>& candidates, const Placing& p) {
  int best = 0;
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    const auto b = static_cast<std::size_t>(best);
    // Strict again, so that on a full tie the earlier candidate stays.
    if (p.place[i] < p.place[b] ||
        (p.place[i] == p.place[b] && candidates[i].objective > candidates[b].objective)) {
      best = static_cast<int>(i);
    }
  }
  return best;
}

}  // namespace

int chooseCandidate(const std::vector<CandidateSummary>& candidates) {
  if (candidates.empty()) return 0;
  return bestPlaced(candidates, placeCandidates(candidates));
}

bool lastIsChosen(const std::vector<CandidateSummary>& candidates) {
  if (candidates.empty()) return false;
  const Placing p = placeCandidates(candidates);
  const std::size_t last = candidates.size() - 1;
  if (bestPlaced(candidates, p) == static_cast<int>(last)) return true;
  // Sharing the first place: taken when it agrees with the others more than every candidate of
  // that place does.
  for (std::size_t i = 0; i < last; ++i) {
    if (p.place[i] < p.place[last]) return false;
    // An exact copy of an earlier candidate has the same place and agreement, so the equality here
    // turns it down.
    if (p.place[i] == p.place[last] && p.agreement[i] >= p.agreement[last]) return false;
  }
  return true;
}

std::vector<std::int32_t> columnSupport(const std::vector<CandidateSummary>& candidates,
                                        int chosen) {
  const std::vector<std::uint64_t>& mine =
      candidates[static_cast<std::size_t>(chosen)].fingerprints;
  std::vector<std::int32_t> support(mine.size(), 1);
  for (std::size_t j = 0; j < candidates.size(); ++j) {
    if (static_cast<int>(j) == chosen) continue;
    // The search needs sorted values; a copy is sorted because the candidate's own fingerprints
    // stand in column order.
    std::vector<std::uint64_t> theirs = candidates[j].fingerprints;
    std::sort(theirs.begin(), theirs.end());
    for (std::size_t c = 0; c < mine.size(); ++c) {
      if (std::binary_search(theirs.begin(), theirs.end(), mine[c])) ++support[c];
    }
  }
  return support;
}

}  // namespace zorvi
