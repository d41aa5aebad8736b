#include "align/profile/accurate_settings.h"

#include <cmath>

namespace zorvi::profile {

AccurateSettings defaultSettings(Alphabet alphabet) {
  // Measured on the tuning families (Pfam seeds and both synthetic generators, with the
  // refinement on): gaps at the ends cost what inner gaps cost (but see raggedFrom), since
  // cheaper end gaps let divergent ends slide apart; extensions cost little against the opening, since families with
  // long insertions and deletions lose far more under dear extensions than the rest gains.
  AccurateSettings s;
  if (alphabet == Alphabet::kDna) {
    s.gaps = GapCosts{16.0f, 1.0f, 16.0f, 1.0f};
  } else {
    // Protein extensions at 0.7 rather than 1 (chosen on the protein tuning families, start
    // alone, with the ragged-end rule below): the families of 200 to 500 members gain 0.01 to
    // 0.03 SP, synP200 0.971 to 0.982, LuxC 0.856 to 0.861; no tuning family loses more than
    // 0.002 SP.
    s.gaps = GapCosts{11.0f, 0.7f, 11.0f, 0.7f};
  }
  // Chosen on the tuning families of bench/run_accuracy.sh (Pfam seeds and both generators):
  // a bonus of 3 on every residue pair keeps gappy profiles from sliding apart, and counting a
  // gap's opening half by the rows that really open it lets new gaps gather where gaps already
  // are (mean SP of the start 0.731 without either, 0.775 with both).
  s.scoreOffset = 3.0f;
  s.gaps.openByRows = 0.5f;
  if (alphabet == Alphabet::kDna) {
    // Chosen on the nucleotide tuning families (Rfam seeds, published DNA sets and short
    // synthetic RNA-like families of 300 to 1,000 members): a transition costs half of what a
    // transversion costs, and a larger bonus on every pair, lift the mean SP of the start from
    // 0.795 to 0.816 (the Rfam seeds from 0.656 to 0.675) and lose on none of them by more than
    // 0.01; plain +5/-4 scores lose to kalign on the most divergent.
    s.bases = NucleotideScores{5, -2, -4};
    s.scoreOffset = 5.0f;
    // Chosen on the nucleotide tuning families (the Rfam seeds, among them RNase P, SRP and SSU
    // seeds of the infernal examples, and short synthetic families shaped like tRNA and U2):
    // families aligned along the guide tree take end gaps at 0.6 of the inner costs, which
    // lets fragments and overhanging ends lie at the ends (rfam-SSU 0.958 to 0.975, synthetic
    // families +0.01 to +0.06, mean SP of the start 0.807 to 0.822); the library's pairwise
    // alignments keep dear end gaps, which the Rfam seeds it aligns lose by (rfam-U3 0.469 to
    // 0.442). Between 0.55 and 0.7 no real seed loses; at 0.5 and 0.8 rfam-snR75 does.
    s.treeTerm = 0.6f;
    // Measured on the nucleotide tuning families of 2,000 to 20,000 members (second generator,
    // odd seeds; start alone on four cores, SP / TC): guide trees clustered whole up to 10,000
    // members rather than bisected down to sets of 1,000 lift 2,000 x 300 from 0.465 / 0.214 to
    // 0.622 / 0.823, 2,000 x 75 (RNA-like) 0.786 / 0.294 to 0.864 / 0.532 and 3,000 x 80 (RNA-
    // like) 0.715 / 0.233 to 0.790 / 0.584; sets of 10,000 rather than 5,000 lift 20,000 x 200
    // from 0.503 / 0.232 to 0.598 / 0.341.
    s.fullTreeLimit = 10000;
    // ... and with those trees a bonus of 8 rather than 5 on every base pair lifts the mean SP
    // of four families of 2,000 to 3,000 members (two of 300 letters, one of them easier at
    // divergence 0.5, two RNA-like of 75 and 80) from 0.797 to 0.813 (6: 0.802, 7: 0.809, 9:
    // 0.795, 11: lower still), 5,000 x 300 from 0.717 (7) to 0.742, and leaves 20,000 x 200
    // where 7 has it (0.598 / 0.339). Cheaper gaps (0.4 and 0.5 of the costs, as large protein
    // families take) gained on the long DNA families but lost 0.05 SP on the RNA-like ones, so
    // nucleotide families keep their gap costs at every size.
    s.largeFrom = 1001;
    s.largeTo = 1000;
    s.largerOffset = 3.0f;
  }
  // Chosen on the same tuning families: a consistent library lifts the mean SP of the start
  // on families of up to 100 sequences from 0.775 to about 0.83, best with no gap costs at all
  // in its joins; pairs of a residue lighter than 0.3 of its heaviest with the same sequence
  // add nothing but memory. Families closer than 0.7 identity lose by it. The limit on the
  // pairwise tables keeps its cost within a few tenths of a second (see docs/consistency.md).
  s.library.maxSequences = 100;
  s.library.maxCells = 3e8;
  s.library.keep = 0.3f;
  s.library.maxIdentity = 0.7f;
  // Every third sequence takes part in the transformation (0). Fewer cost it accuracy: 16 or
  // 24 spread over the family lost 0.003 to 0.007 SP on the tuning families, and 32, even there,
  // lost 0.027 on a synthetic family of 100 members, for a tenth of the run's time at most.
  s.library.thirds = 0;
  // The library's alignment is not refined on the library (refineWork 0): on the tuning
  // families every budget that fits the wall time left the start's score where it was, and
  // larger ones lowered the total-column score (see docs/refinement.md).
  s.library.refineWork = 0;
  // Measured on the tuning families: the families the library lifts either spread little in
  // their pairwise identities (curated protein and RNA seeds: standard deviation 0.04 to 0.13)
  // or have a quarter of their pairs at 0.23 identity or less (synthetic families of 70 to 100
  // members: +0.035 to +0.057 SP); families of close subfamilies whose lower quartile lies at
  // 0.28 or above (synthetic, 40 to 100 members) gain nothing by it or lose up to 0.026.
  s.library.maxSpread = 0.14f;
  s.library.farIdentity = 0.25f;
  if (alphabet == Alphabet::kDna) {
    // Measured on the RNA seeds the library aligns: joins that pay a little for their gaps keep
    // a stem's bases together where free gaps scatter them (rfam-U3 0.469 to 0.536, rfam-SRP-euk
    // 0.612 to 0.627, rfam-U1 +0.004; from opening 0.2 to 0.4 with extension 0.05 to 0.1 all
    // gain about as much). Protein keeps free gaps.
    s.library.open = 0.3f;
    s.library.extend = 0.08f;
  } else {
    // Measured on the protein tuning families of 200 to 500 members (both generators): opening
    // at 0.8 and extension at 0.67 of the costs above lift the start by 0.006 to 0.05 SP on
    // every one of them; families of 12 to 50 members lose by it, and the library aligns most
    // of those anyway.
    // Measured on the protein tuning families of 150 to 800 members (start alone): a sparse
    // library of each member's 16 nearest by k-mer distance and of 12 pairs across every join
    // lifts the mean SP / TC of the nine from 0.820 / 0.727 to 0.871 / 0.730 (f2-p500-s3 0.829
    // to 0.897, f2-p200indel-s19 0.754 to 0.792); 20 nearest and 8 across gain 0.005 more SP for
    // a quarter more time, 12 and 16 0.03 less. The pairs of two probes with every member spread
    // no wider than 0.13 in the families it lifts, and 0.26 or more in the two of close
    // subfamilies, which it leaves alone (synP400hard loses 0.06 with it, whatever the lower
    // quartile of its pairs).
    // The pairwise tables bound its time: 500 x 300 takes 16 x 500 x 300^2 = 7.2 x 10^8 cells,
    // about 1.5 s on four cores.
    s.library.sparseTo = 1000;
    s.library.sparseCells = 1e9;
    s.library.partners = 16;
    s.library.perJoin = 12;
    s.library.probes = 2;
    s.library.sparseFar = 0.0f;
    // Measured on the protein families of the tuning half that take the dense library (nine,
    // four of them new low-identity families of 20 to 40 members): the residue pairs of the
    // pairwise alignments weighted by their posterior under the pair model, and the
    // transformation as a product, lift the mean SP of the start of the seven of up to 60
    // members from 0.696 to 0.715 (p50low +0.03, the new low-identity families +0.01 to +0.04,
    // LuxC +0.007, Pkinase +0.004). Every residue pair of
    // the posteriors, not only the aligned ones, gained a little more (0.757) for ten times the
    // transformation's time. Gaps open with 0.02 and extend with 0.8; lower extension lost on
    // families with long end extensions (0.4: 0.81 to 0.62). A band of 16 columns about each
    // pair's path lost nothing against the whole table. The nucleotide families lose by it
    // (rfam-U3 0.536 to 0.486) and keep the identity weights.
    s.library.weights = LibraryWeights::kAligned;
    s.library.consistency = Consistency::kProduct;
    s.library.hmm = PairHmm{0.02f, 0.8f, 1.0f, 0.01f, 16};
    // Up to 60 members: their whole runs take 1.1 to 1.5 times as long with the posteriors (two
    // cores), RRM_1 (79) and fn3 (98) 1.7 to 1.9 times, and those two lose 0.002 and 0.004 SP
    // by them (the transformation, whose weights by residue pair it reads from a table as large
    // as the residue rows, grows with the cube of the members). Measured again with the pair
    // model twice as fast: members 61 to 100 still take 1.3 to 1.6 times as long with the
    // posteriors (two and four cores), and all four tuning families of that size the library
    // takes lose by them (RRM_1 -0.002, fn3 -0.004, two new synthetic ones of 65 and 85
    // members -0.010 and -0.036 SP).
    s.library.posteriorTo = 60;
    // Such families take the library up to 6 x 10^8 pairs x longest^2 (the others stop at 3 x
    // 10^8): protein tuning families of 25 and 30 members whose longest have 1,100 to 1,200
    // letters stood past the old limit, and so went by the guide tree; they gain 0.16 and 0.27
    // SP on the start alone (0.680 to 0.836, 0.515 to 0.781) for 1.07 to 1.26 times the whole
    // run's time (two and four cores); no other tuning family changes. A limit of 10^9 lifts two more (60 x
    // 668 and 45 x 967 letters: +0.16 and +0.17 SP) but takes 1.5 to 2 times as long there.
    s.library.posteriorCells = 6e8;
    // The sparse library (101 to 1,000 members) takes the same weights and form: on its nine
    // protein tuning families the start's mean SP / TC goes from 0.878 / 0.737 to 0.882 / 0.761
    // (g-p300low-s45 -0.007 SP, the six others it changes +0.004 to +0.012).
    s.library.sparsePosterior = true;
    // Families of up to 100 members past the dense library's limits on the tables go by the
    // guide tree. The sparse library would align them better (sparseBelow; start alone,
    // protein tuning families of 45 to 90 members of 350 to 1,000 letters, SP / TC:
    // g-p60low-s55 0.736 / 0.499 to 0.861 / 0.576, new ones with odd seeds 0.744 / 0.499 to
    // 0.790 / 0.566, 0.686 / 0.486 to 0.818 / 0.537, 0.905 / 0.608 to 0.956 / 0.682, 0.684 /
    // 0.395 to 0.698 / 0.362) but takes 1.15 to 1.41 times the whole run's time on two cores
    // and 1.16 to 1.35 on four, more than the start may cost these families; so it stays off.
    s.library.sparseBelow = false;
    s.largeFrom = 101;
    s.largeTo = 1000;
    s.largeOpen = 0.8f;
    s.largeExtend = 0.67f;
    // Measured on the protein tuning families of 2,000 to 20,000 members (second generator,
    // odd seeds; start alone, SP / TC), against the costs of 101 to 1,000 members above:
    // opening at 0.4 and extension at 0.5 of the costs (4.4 / 0.35) lift 2,000 x 200 from
    // 0.866 / 0.538 to 0.882 / 0.553, 5,000 x 150 0.886 / 0.461 to 0.907 / 0.469, 20,000 x 150
    // 0.858 / 0.304 to 0.874 / 0.310, and an easier family of 2,000 x 200 (divergence 0.5)
    // 0.966 / 0.748 to 0.974 / 0.783. Opening at 0.5 scored within 0.007 of it everywhere; at
    // 0.3 and 0.2 the larger families lose again (20,000: 0.862, 0.841).
    s.largerOpen = 0.4f;
    s.largerExtend = 0.5f;
    // Measured on the same families at those costs: guide trees clustered whole up to 5,000
    // members, and bisected down to sets of 5,000 above, where sets of 1,000 had been: 2,000 x
    // 200 0.882 / 0.553 to 0.879 / 0.907, 5,000 x 150 0.907 / 0.469 to 0.930 / 0.946, 20,000 x
    // 150 0.874 / 0.310 to 0.894 / 0.466, 100,000 x 150 0.819 / 0.296 to 0.845 / 0.408, the
    // easier 2,000 x 200 0.974 / 0.783 to 0.977 / 0.885. The bisection's halves part close
    // relatives that a whole clustering keeps together; sets of 3,000 gained about half as
    // much. With the residue-pair bonus below, sets of 10,000 rather than 5,000 lift 10,000 x
    // 150 from 0.942 / 0.571 to 0.953 / 0.783, 20,000 x 150 0.911 / 0.459 to 0.919 / 0.540 and
    // 100,000 x 150 0.873 / 0.401 to 0.881 / 0.456, for a matrix of 400 MB while a set is
    // clustered and, at 100,000 members on two cores, 46 s against 31 s (kalign 74 s).
    s.fullTreeLimit = 10000;
    // Measured on the same families with those costs and trees: a bonus of 5 rather than 3 on
    // every residue pair lifts the SP / TC of 2,000 x 200 from 0.879 / 0.907 to 0.914 / 0.904,
    // 5,000 x 150 0.930 / 0.946 to 0.931 / 0.941, 20,000 x 150 0.894 / 0.466 to 0.911 / 0.459,
    // 3,000 x 250 0.895 / 0.929 to 0.917 / 0.929, 1,500 x 150 (divergence 1.5) 0.835 / 0.871
    // to 0.854 / 0.861 and the easier 2,000 x 200 0.977 / 0.885 to 0.986 / 0.882. Bonuses of 4
    // and 6 scored within 0.004 SP of it (mean of the first three 0.916, 0.919, 0.919), 7 and
    // 10 lower (0.913, 0.898), 1.5 far lower (0.788).
    s.largerOffset = 2.0f;
    // Measured on the protein tuning families, start alone: the lengths of curated seeds and of
    // the first generator's families vary by 0.01 to 0.06 of their mean, those of families with
    // fragments and long end extensions by 0.29 to 0.42 (a close family of 12 by 0.15, one
    // without fragments or extensions by 0.17). End gaps at half the inner costs there lift the
    // mean SP / TC of the five such tuning families from 0.722 / 0.548 to 0.736 / 0.562
    // (f2-p50low-s5 0.752 to 0.789, f2-p200-s1 0.899 to 0.904) and of five new ones (odd
    // seeds) from 0.840 / 0.599 to 0.850 / 0.629. Families of even lengths keep inner costs at
    // the ends: there cheaper ones let divergent ends slide apart (RRM-1 TC 0.392 to 0.316, fn3
    // SP 0.823 to 0.812 with every family's ends at half).
    // Length spread alone can not tell fragments from a long insertion inside most members:
    // tuning seeds given one inner insertion of 150 to 600 letters in 70 % of their members
    // (lower case, unscored) lose with the rule alone (fn3 0.576 to 0.411 SP, RRM-1 0.830 to
    // 0.684, 3box 0.976 to 0.922), as their short members slide to one end. So a quick
    // alignment at the usual end costs (see raggedOverhang) decides: on the protein tuning
    // families its overhang is 0.051 to 0.145 where fragments or extensions are (the second
    // generator's), 0.000 to 0.030 on the curated seeds, the first generator's families, the
    // second generator's one without fragments and the seeds with inner insertions; at 0.04
    // every family keeps the rule's gains and none of its losses. It costs the families whose
    // lengths vary widely 1.05 to 1.4 times the time.
    s.raggedFrom = 0.2f;
    s.raggedTerm = 0.5f;
    s.raggedOverhang = 0.04f;
  }
  return s;
}

namespace {

// Whether a family of n sequences is past the first tier of large families.
bool largerFamily(const AccurateSettings& settings, std::size_t n) {
  return settings.largeFrom > 0 && settings.largeTo >= 0 &&
         n > static_cast<std::size_t>(settings.largeTo);
}

}  // namespace

double lengthVariation(const std::vector<std::string>& sequences) {
  if (sequences.empty()) return 0.0;
  double sum = 0;
  for (const std::string& q : sequences) sum += static_cast<double>(q.size());
  const double mean = sum / static_cast<double>(sequences.size());
  if (mean <= 0) return 0.0;
  double squares = 0;
  for (const std::string& q : sequences) {
    const double d = static_cast<double>(q.size()) - mean;
    squares += d * d;
  }
  return std::sqrt(squares / static_cast<double>(sequences.size())) / mean;
}

GapCosts familyGaps(const AccurateSettings& settings, Alphabet alphabet, std::size_t n,
                    double lengthVariation) {
  GapCosts gaps = settings.gaps;
  const bool large = alphabet != Alphabet::kDna && settings.largeFrom > 0 &&
                     n >= static_cast<std::size_t>(settings.largeFrom) &&
                     (settings.largeTo < 0 || n <= static_cast<std::size_t>(settings.largeTo));
  const bool larger = alphabet != Alphabet::kDna && largerFamily(settings, n);
  if (large || larger) {
    const float open = large ? settings.largeOpen : settings.largerOpen;
    const float extend = large ? settings.largeExtend : settings.largerExtend;
    gaps.open *= open;
    gaps.termOpen *= open;
    gaps.extend *= extend;
    gaps.termExtend *= extend;
  }
  if (alphabet != Alphabet::kDna && settings.raggedFrom > 0 &&
      lengthVariation >= settings.raggedFrom) {
    gaps.termOpen *= settings.raggedTerm;
    gaps.termExtend *= settings.raggedTerm;
  }
  return gaps;
}

float familyOffset(const AccurateSettings& settings, Alphabet /*alphabet*/, std::size_t n) {
  return settings.scoreOffset + (largerFamily(settings, n) ? settings.largerOffset : 0.0f);
}

}  // namespace zorvi::profile
