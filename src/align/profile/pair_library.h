#pragma once
// A library of residue pairs: for every residue of every sequence, the residues of the other
// sequences it was aligned with and a weight for each. Built from the pairwise alignments of
// every pair of sequences (each pair weighted by its identity) and then made consistent: a pair
// gains weight for every third sequence whose residues it agrees with, so that the library
// prefers what many pairwise alignments say together over what one of them says alone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "align/profile/guide_tree.h"
#include "align/profile/score_model.h"

namespace zorvi::profile {

// One residue of another sequence, with the weight of its pair with the residue that lists it.
// (No default values: the library's array of millions of them is filled in place by threads,
// not cleared first.)
struct LibraryEntry {
  int seq;
  int pos;
  float weight;
};

class PairLibrary {
 public:
  PairLibrary() = default;
  // An empty library for sequences of these lengths.
  explicit PairLibrary(const std::vector<int>& lengths);

  int sequences() const { return static_cast<int>(base_.size()) - 1; }
  int length(int x) const { return base_[x + 1] - base_[x]; }
  // The entries of residue p of sequence x, in increasing (seq, pos).
  const LibraryEntry* begin(int x, int p) const { return entries_.get() + start_[base_[x] + p]; }
  const LibraryEntry* end(int x, int p) const { return entries_.get() + start_[base_[x] + p + 1]; }
  // The entries of residue p of sequence x with sequence y's residues, in increasing pos. (A
  // library made without its index by sequence finds them by binary search.)
  const LibraryEntry* begin(int x, int p, int y) const {
    if (bySequence_.empty()) return firstOf(x, p, y);
    return begin(x, p) + bySequence(x, p)[y];
  }
  const LibraryEntry* end(int x, int p, int y) const {
    if (bySequence_.empty()) return firstOf(x, p, y + 1);
    return begin(x, p) + bySequence(x, p)[y + 1];
  }
  // The number of entries.
  std::size_t size() const { return start_.back(); }
  // Whether the entries with one sequence are found by an index rather than by search.
  bool indexed() const { return !bySequence_.empty() || start_.back() == 0; }
  // The weight of the pair (x,p)-(y,q), 0 when it is not in the library.
  float weight(int x, int p, int y, int q) const;

  // Fills the library from per-residue lists (lists[base + p] for residue p of sequence x, in
  // order of x); each list is sorted here.
  void assign(std::vector<std::vector<LibraryEntry>> lists);
  // Takes the entries of every residue in order, each residue's sorted: residue r's run from
  // start[r] to start[r + 1]. The index by sequence is made on up to `threads` threads.
  void assign(std::vector<std::size_t> start, std::unique_ptr<LibraryEntry[]> entries,
              int threads = 1);
  // The same without the index by sequence, whose sequences() + 1 numbers a residue would
  // outweigh the entries of a library that holds a few pairs of every sequence.
  void assignUnindexed(std::vector<std::size_t> start, std::unique_ptr<LibraryEntry[]> entries);

 private:
  // Sets bySequence_ from the entries, sequence by sequence on up to `threads` threads.
  void index(int threads);
  // The first entry of residue p of sequence x with a sequence numbered y or more.
  const LibraryEntry* firstOf(int x, int p, int y) const;
  const std::uint32_t* bySequence(int x, int p) const {
    return bySequence_.data() + static_cast<std::size_t>(base_[x] + p) * base_.size();
  }

  std::vector<int> base_{0};                 // first residue number of each sequence
  std::vector<std::size_t> start_{0};        // first entry of each residue, and the end
  std::unique_ptr<LibraryEntry[]> entries_;  // start_.back() of them
  // For each residue, its first entry of each sequence y (and the end) from the residue's first
  // entry: sequences() + 1 a residue.
  std::vector<std::uint32_t> bySequence_;
};

// The pairwise alignments of every pair (or of the pairs a partner list names; the others stay
// empty and weigh 0): aligned[x][y][p] is the position of sequence y that
// residue p of sequence x is aligned with (-1: a gap), weight[x * n + y] the pair's weight (its
// identity: the share of identical pairs among the aligned ones).
struct PairAlignments {
  int n = 0;
  std::vector<std::vector<std::vector<int>>> aligned;
  std::vector<float> weight;
  // Where not empty, each aligned residue pair weighs a weight of its own instead of the
  // pair's: cellWeight[x][y][p] for residue p of x with aligned[x][y][p] (0: left out).
  std::vector<std::vector<std::vector<float>>> cellWeight;
};

// Aligns every pair globally with `model` (its gaps, terminal at both ends); the pairs run on up
// to `threads` threads, with the same result for any number.
PairAlignments alignPairs(const std::vector<std::string>& sequences, const ScoreModel& model,
                          int threads = 1);
// Aligns only the pairs of x with each y of partners[x] (lists sorted and mutual: y lists x where
// x lists y), the same way.
PairAlignments alignPairs(const std::vector<std::string>& sequences, const ScoreModel& model,
                          const std::vector<std::vector<int>>& partners, int threads = 1);

// The library of the pairwise alignments as they stand: (x,p)-(y,q) weighs weight[x,y] where the
// pair aligned them.
PairLibrary directLibrary(const PairAlignments& pairs, const std::vector<int>& lengths);

// The consistent library:
//   W'(x_p, y_q) = (W(x_p, y_q) + sum over z other than x, y and positions k of
//                   min(W(x_p, z_k), W(z_k, y_q))) / (n - 1)
// with W the direct library, so that every weight stays within [0, 1]. Of the pairs of one
// residue x_p with the residues of one sequence y only those weighing at least `keep` times the
// heaviest of them are kept (0: all), which bounds the library of divergent families. Sums run
// over z in increasing order whatever the number of threads. Where `thirds` is not empty, only
// the sequences it lists (in increasing order) serve as z, and the sums are still divided by
// n - 1: the cost of the transformation grows with their number rather than with n.
//
// With `product`, the terms through z are products and the pair's own weight counts twice (for
// z = x and z = y, as the product of probability matrices with the identity):
//   W'(x_p, y_q) = (2 W(x_p, y_q) + sum over z and k of W(x_p, z_k) W(z_k, y_q)) / n.
PairLibrary consistentLibrary(const PairAlignments& pairs, const std::vector<int>& lengths,
                              float keep = 0.0f, int threads = 1,
                              const std::vector<int>& thirds = {}, bool product = false);

// At most `count` sequences to serve as third sequences, spread over the family: the one with
// the highest mean identity to the others first, then each time the one whose highest identity
// with those chosen is lowest (ties to the lower number); in increasing order. All of them
// where count <= 0 or count >= n.
std::vector<int> spreadThirds(const PairAlignments& pairs, int count);

// Partners for a sparse library of n sequences from their distances (row-major n x n): each
// sequence's `nearest` nearest (ties to the lower number), and `hubs` sequences spread over the
// family that every sequence takes (the most central one first, then each time the one farthest
// from those chosen), which keeps the pairs connected and gives every pair third sequences in
// common. Where `tree` is given, every join of it also gains pairs across its two sides: up to
// `perJoin` members of the smaller side (those nearest the other side) each with its nearest
// member of the other, so that no join meets a side it holds no pair with. Mutual and sorted,
// never the sequence itself.
std::vector<std::vector<int>> libraryPartners(const std::vector<float>& distances, int n,
                                              int nearest, int hubs,
                                              const GuideTree* tree = nullptr, int perJoin = 0);
// The hubs libraryPartners chooses, in the order chosen.
std::vector<int> libraryHubs(const std::vector<float>& distances, int n, int hubs);

// The consistent library of the pairs that `partners` holds (those alignPairs aligned):
//   W'(x_p, y_q) = (W(x_p, y_q) + sum over z in partners[x] and partners[y] and positions k of
//                   min(W(x_p, z_k), W(z_k, y_q))) / (1 + number of such z)
// kept as consistentLibrary keeps its pairs (with `product`, as there: products through z,
// the pair's own weight twice, over 2 + the number of such z). With every pair held it is
// consistentLibrary's library, entry for entry, in either form and with weights by residue
// pair. Its memory follows the pairs held: the library has no index by sequence. Sums run over
// z in increasing order whatever the number of threads.
PairLibrary sparseConsistentLibrary(const PairAlignments& pairs, const std::vector<int>& lengths,
                                    const std::vector<std::vector<int>>& partners,
                                    float keep = 0.0f, int threads = 1, bool product = false);

}  // namespace zorvi::profile
