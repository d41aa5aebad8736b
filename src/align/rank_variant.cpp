#include "align/rank_variant.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "align/profile/kmer_distance.h"

namespace zorvi {

namespace {

// Chosen on the tuning families for the present rank 0, each alphabet on its own families.
// Knob tweaks of rank 0 alone were rarely better than rank 0, so ranks 1 and 4 differ in
// method instead, with rank 0's knobs: rank 1 refines three times as deep where the refinement
// takes its least budget (families of up to a few hundred members of a few hundred letters;
// larger ones keep rank 0's budget, so the rank takes about rank 0's time), rank 4 aligns
// without anchor columns; and every rank from 1 takes the second pass at every size up to
// kSecondTreeTo members (where rank 0 takes it up to 200), which alone lifted a candidate by
// 0.008 SP on the mean of the tuning families and by 0.03 to 0.12 on the nucleotide families of
// 500 to 1,000 members. Two near-copies of rank 0 among four candidates also keep the choice
// from following a majority of knob tweaks that all lose on one family (a protein family of 50
// with fragments lost 0.025 so).
// Protein: rows 2 and 3 cheaper extension, then cheaper opening with it; beyond rank 4 both a
// little cheaper, a leaner library, half the extension. No protein row touches the transition.
constexpr RankVariant kProteinTable[] = {
    // open, extend, terminal, k-mer step; pair bonus, library keep, library join opening;
    // added to the transition score; refinement factor, no anchors, second tree
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 1.0f, false, false},   // rank 0: the base settings
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 3.0f, false, true},    // deeper refinement
    {1.0f, 0.67f, 1.0f, 0, 1.0f, 1.0f, 0.0f, 0, 1.0f, false, true},   // cheaper extension, bonus
    {0.8f, 0.67f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 1.0f, false, true},   // cheaper opening, extension
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 1.0f, true, true},     // no anchor columns
    {0.9f, 0.85f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 1.0f, false, true},   // both a little cheaper
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.5f, 0.0f, 0, 1.0f, false, true},    // leaner library
    {1.0f, 0.5f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 1.0f, false, true},    // half the extension
};
// DNA and RNA: cheaper gaps lost most on the RNA families (up to 0.1 on the one with the most
// uncertain alignment), so these candidates differ little in gap costs, more by the pair bonus
// of the library, a slightly cheaper extension or dearer opening, a transition scored nearer a
// match, and gapped library joins.
constexpr RankVariant kNucleotideTable[] = {
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 1.0f, false, false},  // rank 0: the base settings
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 3.0f, false, true},   // deeper refinement
    {1.0f, 0.85f, 1.0f, 0, 1.0f, 1.0f, 0.0f, 0, 1.0f, false, true},  // cheaper extension, bonus
    {1.0f, 1.0f, 1.0f, 0, 1.0f, 1.0f, 0.0f, 0, 1.0f, false, true},   // greater pair bonus
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0, 1.0f, true, true},    // no anchor columns
    {1.1f, 1.0f, 1.0f, 0, 1.0f, 1.0f, 0.0f, 0, 1.0f, false, true},   // dearer opening, bonus
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.02f, 0, 1.0f, false, true},  // gapped library joins
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 1, 1.0f, false, true},   // a transition nearer a match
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
  const std::uint32_t f = mix(g);
  v.refine = pickFrom(f, 0).refine;
  v.unanchored = pickFrom(f, 8).unanchored;
  v.secondTree = true;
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
  s.refineMinCells *= v.refine;
  if (v.unanchored) s.anchors = profile::Anchors::kNone;
  if (v.secondTree) s.realignLimit = std::max(s.realignLimit, kSecondTreeTo);
  if (alphabet == Alphabet::kDna) {
    const profile::NucleotideScores& b = base.bases;
    s.bases.transition = std::clamp(b.transition + v.transition, std::min(b.transversion, b.match),
                                    std::max(b.transversion, b.match));
  }
  return s;
}

}  // namespace zorvi
