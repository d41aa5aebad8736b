#include "align/rank_variant.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "align/profile/kmer_distance.h"

namespace zorvi {

namespace {

// Measured on the tuning families: each variant alone stays near rank 0's accuracy, so every
// candidate is a fair one, and they differ where gap costs and guide trees decide. The pair
// bonus, the library's keep threshold and the gap opening of its joins vary the candidates of
// small families, which the pair library aligns without a guide tree. The first three lean to
// cheaper gaps (both, the ends, the opening): alone they were the best starts of most protein
// families of 50 to 500 members, and with dearer ones among the first the choice and the
// consensus outvoted them (4 ranks: mean SP 0.834 against 0.837 in this order). A dearer
// transition on rank 3 gives nucleotide families one more candidate (0.838). No rank lowers the
// library's keep threshold: a fuller library chose no better and held up to 1.8 times the memory
// on families of 50 members.
constexpr RankVariant kTable[] = {
    // open, extend, terminal, k-mer step; pair bonus, library keep, library join opening;
    // added to the transition score
    {1.0f, 1.0f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0},     // rank 0: the base settings
    {0.8f, 0.67f, 1.0f, 0, 0.0f, 1.0f, 0.0f, 0},    // cheaper opening and extension
    {1.0f, 1.0f, 0.5f, 0, -1.0f, 1.0f, 0.0f, 0},    // cheaper end gaps
    {0.8f, 1.0f, 1.0f, 0, 0.0f, 1.5f, 0.02f, -1},   // cheaper opening
    {1.25f, 1.0f, 1.0f, 1, 1.0f, 1.0f, 0.02f, -2},  // dearer opening, longer k-mers, gapped joins
    {1.0f, 1.33f, 1.0f, 0, -1.0f, 1.5f, 0.0f, -1},  // dearer extension, leaner library
    {1.0f, 0.67f, 1.0f, 0, 1.0f, 1.0f, 0.0f, 2},    // cheaper extension
    {1.0f, 1.0f, 1.0f, -1, 0.0f, 1.0f, 0.02f, -2},  // shorter k-mers
};

std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

}  // namespace

RankVariant rankVariant(int rank) {
  constexpr int kCount = static_cast<int>(std::size(kTable));
  if (rank <= 0) return kTable[0];
  if (rank < kCount) return kTable[rank];
  // Beyond the table: each knob from a different entry 1 to 7, picked by a hash of the rank.
  const std::uint32_t h = mix(static_cast<std::uint32_t>(rank));
  const auto pickFrom = [&](std::uint32_t bits, int shift) {
    return kTable[1 + static_cast<int>((bits >> shift) % (kCount - 1))];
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
  const RankVariant v = rankVariant(rank);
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
