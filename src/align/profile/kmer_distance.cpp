#include "align/profile/kmer_distance.h"

#include <algorithm>

namespace zorvi::profile {

int kmerLength(Alphabet alphabet) { return alphabet == Alphabet::kDna ? 6 : 3; }

KmerSet kmerSet(const std::string& sequence, const ScoreModel& model, int k) {
  std::vector<int> residues;
  residues.reserve(sequence.size());
  for (const char c : sequence) {
    const int a = model.index(c);
    if (a >= 0) residues.push_back(a);
  }
  KmerSet codes;
  const auto radix = static_cast<std::uint32_t>(model.residueCount());
  // A code must fit 32 bits; with many distinct bytes the k-mers get shorter.
  std::uint64_t span = 1;
  int usable = 0;
  while (usable < k && span * radix <= (std::uint64_t{1} << 32)) {
    span *= radix;
    ++usable;
  }
  if (usable == 0 || residues.size() < static_cast<std::size_t>(usable)) return codes;
  for (std::size_t i = 0; i + usable <= residues.size(); ++i) {
    std::uint32_t code = 0;
    for (int t = 0; t < usable; ++t) code = code * radix + static_cast<std::uint32_t>(residues[i + t]);
    codes.push_back(code);
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

float kmerDistance(const KmerSet& a, const KmerSet& b) {
  if (a.empty() && b.empty()) return 0.0f;
  if (a.empty() || b.empty()) return 1.0f;
  std::size_t shared = 0;
  std::size_t i = 0;
  std::size_t j = 0;
  // Both sets are sorted multisets: each code counts min(count in a, count in b) times.
  while (i < a.size() && j < b.size()) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++shared;
      ++i;
      ++j;
    }
  }
  return 1.0f - static_cast<float>(shared) / static_cast<float>(std::min(a.size(), b.size()));
}

}  // namespace zorvi::profile
