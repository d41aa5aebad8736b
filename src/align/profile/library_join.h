#pragma once
// Progressive alignment scored by a pair library instead of by residue types: two columns score
// the weighted mean library weight of the residue pairs between them, so that a join lines up
// the residues that the pairwise alignments (made consistent through third sequences) put
// together.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "align/profile/guide_tree.h"
#include "align/profile/pair_library.h"
#include "align/profile/posterior_library.h"
#include "align/profile/profile.h"
#include "align/profile/profile_dp.h"
#include "align/substitution.h"

namespace zorvi::profile {

// What the residue pairs of the dense library weigh before the transformation.
enum class LibraryWeights {
  kIdentity,   // the pairs the pairwise alignments align, each at the pair's identity
  kPosterior,  // every pair of residues at its posterior match probability (pair_hmm.h)
  kAligned,    // the pairs the pairwise alignments align, each at its posterior
};

// When and how the accurate start aligns by a library.
struct LibrarySettings {
  // Families of at most this many sequences (0: never) ...
  int maxSequences = 0;
  // ... while the pairwise alignments take at most this many table cells (pairs x longest
  // sequence^2), most of the cost of the library ...
  double maxCells = 0;
  // ... and while no sequence is longer than this: the joins keep whole tables of column
  // scores, and the transformation a table of two sequences' positions per thread.
  int maxLength = 2000;
  // Gap costs of the joins, in units of the column score (which lies within [0, 1]); the ends of
  // the rows cost `term` times as much.
  float open = 0.0f;
  float extend = 0.0f;
  float term = 1.0f;
  // Pairs of a residue with another sequence's residues lighter than this share of the
  // heaviest one are left out of the library (see consistentLibrary).
  float keep = 0.0f;
  // Close families, whose pairwise alignments have more than this mean identity, keep the
  // residue-type scores (the caller's path): they gain nothing from a library there.
  float maxIdentity = 1.0f;
  // ... and so do families whose pairwise identities spread wider than this (their standard
  // deviation): close subfamilies among distant members. There the pairwise alignments of the
  // close pairs dominate the library and pull the distant members' columns apart.
  float maxSpread = 1.0f;
  // A family spread wider still keeps the library while a quarter of its pairs or more lie at
  // most this identity: far below the close pairs, where residue-type scores go astray and
  // the third sequences of the library bridge the distant members.
  float farIdentity = 0.0f;
  // Align twice, the second time along a tree of the first alignment's identities.
  bool realign = false;
  // At most this many sequences, spread over the family, serve as third sequences in the
  // transformation (0: all); see spreadThirds.
  int thirds = 0;
  // Families above maxSequences and up to this many sequences (0: none) take a sparse library:
  // each sequence aligned with its `partners` nearest by k-mer distance (k-mers of `kmer`
  // letters) and with `hubs` sequences spread over the family (see libraryPartners), the
  // guide tree from the k-mer distances, each of whose joins gains up to `perJoin` pairs
  // across. Whether the family suits the library is judged by the pairs of `probes` sequences
  // spread over the family (chosen as the hubs are) with every other (0: not judged), with
  // `sparseFar` in place of farIdentity. Only while partners x (the sum of the sequences'
  // squared lengths) is at most `sparseCells`: about the pairwise tables, most of its cost.
  int sparseTo = 0;
  double sparseCells = 0;
  // Families of at most maxSequences whose pairwise tables are past the dense library's limits
  // (maxCells, posteriorCells) take the sparse library too, within sparseCells.
  bool sparseBelow = false;
  int partners = 0;
  int hubs = 0;
  int perJoin = 0;
  int probes = 0;
  float sparseFar = 0.0f;
  // The joins of the sparse library cost these in place of open and extend: most residue pairs
  // across a join are not in a sparse library, so its column scores lie far below those of a
  // full one, and gap costs made for those would leave the sides unaligned.
  float sparseOpen = 0.0f;
  float sparseExtend = 0.0f;
  int kmer = 3;
  // After the joins the alignment is refined on the library (see library_refinement.h) within
  // refineWork x (n x mean^2 + 2 n^2 x mean) cells of work, about refineWork passes over the
  // edges to the leaves (0: not refined); at most refineRounds passes over the tree's edges,
  // from the leaves up or from the root down, the edges of each level shuffled by refineSeed
  // (0: in the tree's order), each pass followed by refineBipartitions random splits.
  double refineWork = 0;
  int refineRounds = 1;
  bool refineLeavesFirst = false;
  std::uint32_t refineSeed = 0;
  int refineBipartitions = 0;
  // ... and where refinePairCheck is set, each kept only where the weighted sum-of-pairs score
  // of the pairs across the split (substitution scores, affine gaps) rises too.
  bool refinePairCheck = false;
  // Every residue pair the refinement aligns pays this much of its library weight (the
  // consistency score less refineThreshold per weighted pair): without it the refinement
  // gains by packing weak pairs into columns.
  float refineThreshold = 0.0f;
  // The dense library's weights, the form of its transformation (kIdentity takes kMin), the
  // pair model of the posteriors, and the offset the substitution scores of the model carry on
  // every pair (taken off for the model's emissions).
  LibraryWeights weights = LibraryWeights::kIdentity;
  Consistency consistency = Consistency::kMin;
  PairHmm hmm;
  float scoreOffset = 0.0f;
  // Only families of at most this many sequences and pairwise table cells (pairs x longest^2)
  // take the posterior weights; larger ones keep the identity weights. Such families take the
  // library up to posteriorCells even where that is above maxCells.
  int posteriorTo = 0;
  double posteriorCells = 0;
  // The posterior library is transformed this many times (the transformed library transformed
  // again; 1: once).
  int transforms = 1;
  // Whether the sparse library takes the same weights and form.
  bool sparsePosterior = false;
};

// A group of aligned sequences by the identity of its residues.
struct LibraryGroup {
  std::vector<int> members;              // sequence numbers
  std::vector<std::vector<int>> column;  // column[m][p]: the column of residue p of members[m]
  std::vector<std::vector<std::pair<int, int>>> residues;  // each column's (sequence, position)
  int width = 0;
};

// The group of sequence `seq` alone, `length` residues in as many columns.
LibraryGroup leafGroup(int seq, int length);
// The group of a and b aligned along `path`.
LibraryGroup joinGroups(const LibraryGroup& a, const LibraryGroup& b,
                        const std::vector<Step>& path);
// The same from groups spent on it (left empty or in part).
LibraryGroup joinGroups(LibraryGroup&& a, LibraryGroup&& b, const std::vector<Step>& path);

// The entries of a library laid out pair by pair, for joins that read each pair once: those of
// sequence x with its partner partners[x][t] run from entries[x][start[x][t]] to
// entries[x][start[x][t + 1]], in increasing (residue of x, residue of the partner).
struct PairRuns {
  struct Entry {
    std::uint16_t p;
    std::uint16_t q;
    float weight;
  };
  std::vector<std::vector<int>> partners;
  std::vector<std::vector<Entry>> entries;
  std::vector<std::vector<std::uint32_t>> start;
};

// The pair runs of a library whose sequence x has entries only with the sequences partners[x]
// lists (sorted), as the sparse library's pairs do; on up to `threads` threads. Empty (no
// runs: the joins read the library) where a sequence is longer than 65,535 letters.
PairRuns pairRuns(const PairLibrary& library, const std::vector<std::vector<int>>& partners,
                  int threads = 1);

// scores[i * b.width + j]: sum over residues r of a's column i and s of b's column j of
// w_r w_s W(r, s), over the summed weights of a's and b's members (weights by sequence number).
// Rows run on up to `threads` threads, with the same table for any number. Where `runs` holds
// the library's pair runs, only the pairs across the join are read, each run once: the same
// table, bit for bit (each cell adds its terms in the same order, a's members in order, then
// b's by sequence number).
std::vector<float> libraryScores(const LibraryGroup& a, const LibraryGroup& b,
                                 const PairLibrary& library, const std::vector<float>& weights,
                                 int threads = 1, const PairRuns* runs = nullptr);

// The best alignment of a (rows) against b (columns) on a score table (a.width x b.width) with
// affine gaps: open + extend for a gap's first position, extend for every other, the costs
// times `term` for gaps before the first or after the last column of either side. Ties go to
// a pair, then a gap in b, then a gap in a.
Alignment alignOnScores(const std::vector<float>& scores, int n, int m,
                        const LibrarySettings& gaps);

// The group of every sequence along `tree` (leaves: the sequences), each join aligned by
// library scores (read through `runs` where given, as libraryScores reads them).
LibraryGroup alignGroupsByLibrary(const std::vector<std::string>& sequences,
                                  const GuideTree& tree, const std::vector<float>& weights,
                                  const PairLibrary& library, const LibrarySettings& settings,
                                  int threads = 1, const PairRuns* runs = nullptr);
// The rows of a group of every sequence: sequences[x]'s bytes in its member's columns.
std::vector<std::string> groupRows(const std::vector<std::string>& sequences,
                                   const LibraryGroup& group);

// Rows of one length along `tree` (leaves: the sequences), each join aligned by library scores.
std::vector<std::string> alignByLibrary(const std::vector<std::string>& sequences,
                                        const GuideTree& tree, const std::vector<float>& weights,
                                        const PairLibrary& library, const LibrarySettings& settings,
                                        int threads = 1);

// Whether pairwise identities (the weights of the pairs x < y of n sequences, row-major n x n,
// the diagonal and lower half unread) let the library in: their mean at most maxIdentity, and
// their standard deviation at most maxSpread or their lower quartile at most farIdentity.
bool identitiesSuitLibrary(const LibrarySettings& settings, const std::vector<float>& weight,
                           int n);
// The same test on a list of pairwise identities.
bool identitiesSuitLibrary(const LibrarySettings& settings, std::vector<float> identities);

// Whether a family of these sequences takes the library path.
bool usesLibrary(const LibrarySettings& settings, const std::vector<std::string>& sequences);

// The whole library path: pairwise alignments with `model`, a guide tree of their identities,
// the consistent library, and the progressive joins on it. No rows when the family is too close
// (see maxIdentity). What the refinement did goes to `refined` where given.
struct LibraryRefineStats;
std::vector<std::string> libraryAlignment(const std::vector<std::string>& sequences,
                                          const ScoreModel& model, const LibrarySettings& settings,
                                          int threads = 1, LibraryRefineStats* refined = nullptr);

}  // namespace zorvi::profile
