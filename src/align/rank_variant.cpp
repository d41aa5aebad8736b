#include "align/rank_variant.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "align/profile/kmer_distance.h"

namespace zorvi {

namespace {

// Chosen on the tuning families for the present rank 0, each alphabet on its own families:
// every variant's candidate was scored on every family, then whole runs with the choice and the
// consensus picked the rows whose first three gave 4 ranks the best mean with no family more than
// 0.005 below one rank (2 and 8 ranks gaining more than before too). Each variant alone stays
// within 0.005 of rank 0's mean accuracy, so every candidate is a fair one.
// Protein: cheaper extension leads (alone, the best of the variants tried on the protein
// families, now that rank 0 extends at 0.7); then cheaper opening with it, a little cheaper
// extension with shorter k-mers, and beyond rank 3 other forms of the same and a leaner library.
// No protein row touches the transition.
constexpr RankVariant kProteinTable[] = {
    // open, extend, terminal, k-mer step; pair bonus, library keep, library join opening;
    // added to the transition score
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0},    // rank 0: the base settings
    {1.0f, 0.67f, 1.0f, 0, 1.0f, 1.0f, 0.0f, 0},   // cheaper extension, greater pair bonus
    {0.8f, 0.67f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0},   // cheaper opening and extension
    {1.0f, 0.85f, 1.0f, -1, 0.0f, 1.0f, 0.0f, 0},  // a little cheaper extension, shorter k-mers
    {1.0f, 0.5f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0},    // half the extension
    {1.0f, 0.67f, 1.0f, 1, 0.0f, 1.0f, 0.0f, 0},   // cheaper extension, longer k-mers
    {0.9f, 0.85f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0},   // both a little cheaper
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.5f, 0.0f, 0},    // leaner library
};
// DNA and RNA: cheaper gaps lost most on the RNA families (up to 0.1 on the one with the most
// uncertain alignment), so these candidates differ little in gap costs, more by the pair bonus
// of the library, a slightly cheaper extension or dearer opening, longer k-mers for the guide
// tree, a transition scored nearer a match, and gapped library joins.
constexpr RankVariant kNucleotideTable[] = {
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0},   // rank 0: the base settings
    {1.0f, 0.85f, 1.0f, 0, 1.0f, 1.0f, 0.0f, 0},  // a little cheaper extension, greater bonus
    {1.0f, 1.0f, 1.0f, 0, 1.0f, 1.0f, 0.0f, 0},   // greater pair bonus
    {1.0f, 1.0f, 1.0f, 1, 0.0f, 1.0f, 0.0f, 0},   // longer k-mers
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 1},   // a transition nearer a match
    {1.0f, 1.0f, 1.0f, 0, 1.0f, 1.5f, 0.0f, 0},   // greater bonus, leaner library
    {1.1f, 1.0f, 1.0f, 0, 1.0f, 1.0f, 0.0f, 0},   // dearer opening, greater bonus
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.02f, 0},  // gapped library joins
};
static_assert(std::size(kProteinTable) == std::size(kNucleotideTable));

std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

}  // namespace

RankVariant rankVariant(int rank, Alphabet alphabet) {
  const RankVariant* table = alphabet == Alphabet::kDna ? kNucleotideTable : kProteinTable;
  constexpr int kCount = static_cast<int>(std::size(kProteinTable));
  if (rank <= 0) return table[0];
  if (rank < kCount) return table[rank];
  // Beyond the table: each knob from a different entry 1 to 7, picked by a hash of the rank.
  const std::uint32_t h = mix(static_cast<std::uint32_t>(rank));
  const auto pickFrom = [&](std::uint32_t bits, int shift) {
    return table[1 + static_cast<int>((bits >> shift) % (kCount - 1))];
  };
  const auto pick = [&](int shift) { return pickFrom(h, shift); };
  RankVariant v;
  v.open = pick(0).open;
  v.extend = pick(8).extend;
  v.terminal = pick(16).terminal;
  v.kmerStep = pick(24).kmerStep;
  const std::uint32_t g = mix(h);
  v.offset = pickFrom(g, 0).offset;
  v.keep = pickFrom(g, 8).keep;
  v.joinOpen = pickFrom(g, 16).joinOpen;
  v.transition = pickFrom(g, 24).transition;
  return v;
}

profile::AccurateSettings rankSettings(const profile::AccurateSettings& base, Alphabet alphabet,
                                       int rank) {
  if (rank <= 0) return base;
  const RankVariant v = rankVariant(rank, alphabet);
  profile::AccurateSettings s = base;
  s.gaps.open *= v.open;
  s.gaps.termOpen *= v.open * v.terminal;
  s.gaps.extend *= v.extend;
  s.gaps.termExtend *= v.extend * v.terminal;
  if (v.kmerStep != 0) {
    const int k = base.kmer > 0 ? base.kmer : profile::kmerLength(alphabet);
    s.kmer = std::max(2, k + v.kmerStep);
  }
  s.scoreOffset = std::max(0.0f, base.scoreOffset + v.offset);
  s.library.keep = std::min(1.0f, base.library.keep * v.keep);
  s.library.open += v.joinOpen;
  s.refineSeed = base.refineSeed + static_cast<std::uint32_t>(rank);
  if (alphabet == Alphabet::kDna) {
    const profile::NucleotideScores& b = base.bases;
    s.bases.transition = std::clamp(b.transition + v.transition, std::min(b.transversion, b.match),
                                    std::max(b.transversion, b.match));
  }
  return s;
}

}  // namespace zorvi
