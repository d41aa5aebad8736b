#pragma once
// The settings of the accurate start, as measured best for each alphabet, and the gap costs a
// family takes from them by its size and the spread of its lengths.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "align/profile/library_join.h"
#include "align/profile/score_model.h"

namespace zorvi::profile {

// Which backbone letters become anchor columns.
enum class Anchors {
  kAll,     // every backbone letter, at its earliest place in each row
  kForced,  // only letters whose earliest and latest places agree in every row
  kNone,    // none: the whole sequences are aligned progressively
};

// The substitution scores of two bases (see SubstitutionMatrix::nucleotides).
struct NucleotideScores {
  int match = 5;
  int transition = -4;    // A/G, C/T
  int transversion = -4;  // a purine against a pyrimidine
};

struct AccurateSettings {
  GapCosts gaps;
  // The scores of the profile alignment for DNA and RNA; protein takes BLOSUM62 unless
  // proteinScores holds another matrix (256 x 256 by byte, row-major; for measuring others).
  NucleotideScores bases;
  std::vector<float> proteinScores;
  // For DNA and RNA, a 256 x 256 table by byte in place of `bases` when it holds one (for
  // measuring other base scores).
  std::vector<float> baseScores;
  // Protein families of largeFrom to largeTo sequences take their gap costs (inner and end)
  // times these: past the library's reach the families are aligned on residue-type scores
  // alone, and there cheaper gaps let the long insertions and deletions of a large family
  // gather in the profile.
  int largeFrom = 0;
  int largeTo = -1;
  float largeOpen = 1.0f;
  float largeExtend = 1.0f;
  // Protein families of more than largeTo sequences (largeTo at least 0) take their gap costs
  // times these instead: there the tree's joins meet deeper profiles still, whose columns
  // hold the gaps of many members already.
  float largerOpen = 1.0f;
  float largerExtend = 1.0f;
  // Families of either alphabet past largeTo (largeFrom above 0, largeTo at least 0) add this
  // to scoreOffset: a larger bonus on every residue pair holds the deeper profiles' letters
  // together against their cheaper gaps. Nucleotide families take only the bonus (their gap
  // costs stay the same at every size).
  float largerOffset = 0.0f;
  // Protein families whose lengths vary widely (the standard deviation of the lengths at least
  // raggedFrom times their mean; 0: never) take their end gaps at raggedTerm times the costs
  // above: fragments and members with long extensions at either end stand against gaps there,
  // which inner costs would pull into the middle of the family.
  float raggedFrom = 0.0f;
  float raggedTerm = 1.0f;
  // ... and only when a quick alignment at the usual end costs shows members stopping short of
  // the family's ends (0: always): its endOverhang at least raggedOverhang. Length spread
  // alone does not tell fragments and end extensions from a long insertion inside most
  // members; there the short members' ends lie against the others' ends, and cheaper end gaps
  // would let them slide to one end. The quick alignment is one progressive pass along the
  // guide tree of at most raggedProbe members spread evenly through the input.
  float raggedOverhang = 0.0f;
  int raggedProbe = 64;
  // Added to every substitution score of the profile alignment.
  float scoreOffset = 0.0f;
  // The end gaps of families aligned along the guide tree (not by the pair library) cost this
  // share of the end costs in `gaps`; the library's pairwise alignments keep them whole.
  float treeTerm = 1.0f;
  Anchors anchors = Anchors::kForced;
  // Guide trees of up to this many sequences cluster the full distance matrix (4 bytes a pair
  // of members); larger ones bisect down to sets of this size.
  int fullTreeLimit = 1000;
  // The k-mer length of the distances (0: the alphabet's own, see kmerLength).
  int kmer = 0;
  // Families of up to this many sequences are aligned twice, the second time along a tree of
  // the first alignment's identities (about twice the time; larger families keep the first).
  int realignLimit = 200;
  // ... and only while sequences x (longest sequence)^2 stays below this many table cells, so
  // that long sequences are not aligned twice.
  double realignCells = 1e9;
  // After the progressive passes the alignment is refined along the guide tree (see
  // refinement.h) within a work of refineWork x sequences x (mean length)^2 table cells, at
  // least refineMinCells; 0 turns it off. At most refineRounds passes over the edges, taken in
  // an order drawn from refineSeed (0: from the root down). Families of more than refineLimit
  // sequences are not refined: there the sampled pair check measured no better than chance.
  double refineWork = 1.0;
  double refineMinCells = 8e6;
  int refineRounds = 4;
  std::uint32_t refineSeed = 0;
  int refineLimit = 5000;
  // The sum-of-pairs check of a split reads at most this many rows of each side.
  int refinePairRows = 128;
  // Families of at least sparseFrom sequences pack each segment's columns that fewer than
  // sparseShare of the rows hold (alignProgressive's sparseShare). A large family's joins give
  // nearly every member's insertion columns of its own, so its rows are mostly gaps; packed,
  // the inserted letters of different members at one place stand side by side. Chosen on the
  // large tuning families (x 150 letters, SP / TC of the start as it is and packed): 10,000
  // members 0.835 / 0.326 to 0.836 / 0.341, 20,000 0.841 / 0.284 to 0.842 / 0.323 and 0.806 /
  // 0.228 to 0.807 / 0.273, 100,000 0.761 / 0.195 to 0.762 / 0.242 (15,762 to 14,412 columns);
  // at 5,000 members the total-column score fell (0.377 to 0.360), so smaller families keep
  // their columns. The rest of the run keeps such starts as they are (kAccurateKeptStartRows).
  int sparseFrom = 10000;
  double sparseShare = 0.3;
  // Small families are aligned whole by a consistent pair library instead (see library_join.h).
  LibrarySettings library;
  // Threads of the process pool the distances and the joins may use; the rows are the same for
  // any number.
  int threads = 1;
  // Told how far the alignment is, when set: the step's name and done of total (0 of 0: the
  // step has no count). Only watches; the rows do not depend on it.
  std::function<void(const char* step, int done, int total)> progress;
};

// The gap costs and anchors the accurate start uses for this alphabet.
AccurateSettings defaultSettings(Alphabet alphabet);

// The gap costs for a family of n sequences of this alphabet whose lengths vary by
// `lengthVariation` (standard deviation over mean): settings.gaps, scaled for large protein
// families (see largeFrom) and at the ends for ragged ones (see raggedFrom).
GapCosts familyGaps(const AccurateSettings& settings, Alphabet alphabet, std::size_t n,
                    double lengthVariation = 0.0);

// The bonus on every residue pair for a family of n sequences of this alphabet:
// settings.scoreOffset, raised for the largest families (see largerOffset).
float familyOffset(const AccurateSettings& settings, Alphabet alphabet, std::size_t n);

// The standard deviation of the sequences' lengths over their mean (0 for none or all empty).
double lengthVariation(const std::vector<std::string>& sequences);

}  // namespace zorvi::profile
