// The cost of the accurate start's pair library, stage by stage, on synthetic protein families
// of 25, 50 and 100 members of 300 letters (about 45% identity): the pairwise alignments, the
// transformation through third sequences, the pair model's posteriors, the progressive joins on
// the library, and the whole library path against the start's residue-type path on the same
// family. Then the sparse library's transformation on nucleotide families of 300 and 500 members
// (about 75% identity), with 16 or 64 nearest partners and 24 pairs a join, on 1 or 4 threads,
// and the joins on that library (64 partners) read residue by residue or pair by pair.
//
//   build/bench/zorvi_library_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "align/profile/anchored_alignment.h"
#include "align/profile/guide_tree.h"
#include "align/profile/kmer_distance.h"
#include "align/profile/library_join.h"
#include "align/profile/pair_library.h"
#include "align/profile/posterior_library.h"
#include "align/profile/sequence_weights.h"
#include "family.h"

namespace {

using namespace zorvi::profile;

const std::vector<std::string>& family(int count) {
  static std::vector<std::pair<int, std::vector<std::string>>> made;
  for (const auto& [key, f] : made) {
    if (key == count) return f;
  }
  zorvi::bench::FamilyOptions options;
  options.count = count;
  options.length = 300;
  options.seed = 7;
  std::vector<std::string> sequences;
  for (const auto& m : zorvi::bench::makeFamily(options)) sequences.push_back(m.residues);
  made.emplace_back(count, std::move(sequences));
  return made.back().second;
}

const std::vector<std::string>& dnaFamily(int count) {
  static std::vector<std::pair<int, std::vector<std::string>>> made;
  for (const auto& [key, f] : made) {
    if (key == count) return f;
  }
  zorvi::bench::FamilyOptions options;
  options.alphabet = zorvi::bench::Alphabet::kDna;
  options.divergence = zorvi::bench::defaultDivergence(options.alphabet);
  options.count = count;
  options.length = 300;
  options.seed = 11;
  std::vector<std::string> sequences;
  for (const auto& m : zorvi::bench::makeFamily(options)) sequences.push_back(m.residues);
  made.emplace_back(count, std::move(sequences));
  return made.back().second;
}

ScoreModel modelOf(const std::vector<std::string>& sequences, const AccurateSettings& settings) {
  return ScoreModel(sequences, zorvi::SubstitutionMatrix::blosum62(), settings.gaps,
                    settings.scoreOffset);
}

std::vector<int> lengthsOf(const std::vector<std::string>& sequences) {
  std::vector<int> lengths;
  for (const std::string& q : sequences) lengths.push_back(static_cast<int>(q.size()));
  return lengths;
}

void BM_PairwiseAlignments(benchmark::State& state) {
  const auto& sequences = family(static_cast<int>(state.range(0)));
  const AccurateSettings settings = defaultSettings(zorvi::Alphabet::kProtein);
  const ScoreModel model = modelOf(sequences, settings);
  for (auto _ : state) benchmark::DoNotOptimize(alignPairs(sequences, model, 1));
}

void BM_Transformation(benchmark::State& state) {
  const auto& sequences = family(static_cast<int>(state.range(0)));
  const AccurateSettings settings = defaultSettings(zorvi::Alphabet::kProtein);
  const PairAlignments pairs = alignPairs(sequences, modelOf(sequences, settings), 1);
  const std::vector<int> lengths = lengthsOf(sequences);
  // state.range(1): 1 with the third sequences of the accurate mode, 0 with all of them.
  const std::vector<int> thirds =
      state.range(1) != 0 ? spreadThirds(pairs, settings.library.thirds) : std::vector<int>{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(consistentLibrary(pairs, lengths, settings.library.keep, 1, thirds));
  }
}

void BM_LibraryJoins(benchmark::State& state) {
  const auto& sequences = family(static_cast<int>(state.range(0)));
  const AccurateSettings settings = defaultSettings(zorvi::Alphabet::kProtein);
  const int n = static_cast<int>(sequences.size());
  const PairAlignments pairs = alignPairs(sequences, modelOf(sequences, settings), 1);
  const PairLibrary library =
      consistentLibrary(pairs, lengthsOf(sequences), settings.library.keep, 1);
  std::vector<float> d(static_cast<std::size_t>(n) * n, 0.0f);
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      if (x != y)
        d[static_cast<std::size_t>(x) * n + y] =
            1.0f - pairs.weight[static_cast<std::size_t>(x) * n + y];
    }
  }
  const GuideTree tree = upgmaTree(d, n);
  const std::vector<float> weights = sequenceWeights(tree, n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        alignByLibrary(sequences, tree, weights, library, settings.library, 1));
  }
}

// The posteriors of every pair (the pair model's forward and backward over the band about each
// pair's alignment, as the accurate start takes them), one thread.
void BM_PairPosteriors(benchmark::State& state) {
  const auto& sequences = family(static_cast<int>(state.range(0)));
  const AccurateSettings settings = defaultSettings(zorvi::Alphabet::kProtein);
  const ScoreModel model = modelOf(sequences, settings);
  const PairAlignments pairs = alignPairs(sequences, model, 1);
  const std::vector<float> odds = emissionOdds(model, sequences, settings.library.scoreOffset,
                                               settings.library.hmm.scale);
  // state.range(1): 1 reads out the aligned pairs' posteriors alone, as the accurate start does.
  PairHmm hmm = settings.library.hmm;
  hmm.pathOnly = state.range(1) != 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(pairPosteriors(sequences, model, odds, hmm, 1, &pairs));
}

// The whole start with the library (default settings) and without either library (maxSequences
// and sparseTo 0: with the dense one off alone, these families would take the sparse one), one
// thread.
void BM_StartWithLibrary(benchmark::State& state) {
  const auto& sequences = family(static_cast<int>(state.range(0)));
  AccurateSettings settings = defaultSettings(zorvi::Alphabet::kProtein);
  if (state.range(1) == 0) {
    settings.library.maxSequences = 0;
    settings.library.sparseTo = 0;
  }
  for (auto _ : state) benchmark::DoNotOptimize(anchoredAlignment(sequences, "", settings));
}

// A DNA family's sparse pairs as the start makes them: the k-mer distances and their tree, each
// member's `nearest` partners (24 pairs a join), and those pairs aligned.
struct SparsePairs {
  AccurateSettings settings = defaultSettings(zorvi::Alphabet::kDna);
  GuideTree tree;
  std::vector<std::vector<int>> partners;
  PairAlignments pairs;
};

SparsePairs sparsePairs(const std::vector<std::string>& sequences, int nearest) {
  SparsePairs made;
  const AccurateSettings& settings = made.settings;
  const int n = static_cast<int>(sequences.size());
  const ScoreModel model(sequences,
                         zorvi::SubstitutionMatrix::nucleotides(settings.bases.match,
                                                                settings.bases.transition,
                                                                settings.bases.transversion),
                         settings.gaps, settings.scoreOffset);
  std::vector<KmerSet> kmers;
  for (const std::string& q : sequences) kmers.push_back(kmerSet(q, model, settings.library.kmer));
  const std::vector<float> distances = kmerDistanceMatrix(kmers, 4);
  made.tree = upgmaTree(distances, n);
  made.partners = libraryPartners(distances, n, nearest, settings.library.hubs, &made.tree, 24);
  made.pairs = alignPairs(sequences, model, made.partners, 4);
  return made;
}

// The sparse library's transformation alone: state.range(0) members, state.range(1) nearest
// partners, state.range(2) threads; the pairs aligned once, as the start aligns them.
void BM_SparseTransformation(benchmark::State& state) {
  const auto& sequences = dnaFamily(static_cast<int>(state.range(0)));
  const SparsePairs made = sparsePairs(sequences, static_cast<int>(state.range(1)));
  const std::vector<int> lengths = lengthsOf(sequences);
  const int threads = static_cast<int>(state.range(2));
  for (auto _ : state) {
    benchmark::DoNotOptimize(sparseConsistentLibrary(made.pairs, lengths, made.partners,
                                                     made.settings.library.keep, threads));
  }
}

// The sparse library's joins alone on the same families: state.range(0) members, 64 nearest
// partners and 24 pairs a join, state.range(1) threads; state.range(2) 0 reads each join's
// entries residue by residue from the library, 1 through pair runs (laid out in the loop).
void BM_SparseJoins(benchmark::State& state) {
  const auto& sequences = dnaFamily(static_cast<int>(state.range(0)));
  const int n = static_cast<int>(sequences.size());
  const SparsePairs made = sparsePairs(sequences, 64);
  const PairLibrary library = sparseConsistentLibrary(made.pairs, lengthsOf(sequences),
                                                      made.partners, made.settings.library.keep, 4);
  const std::vector<float> weights = sequenceWeights(made.tree, n);
  LibrarySettings joins = made.settings.library;
  joins.open = joins.sparseOpen;
  joins.extend = joins.sparseExtend;
  const int threads = static_cast<int>(state.range(1));
  for (auto _ : state) {
    if (state.range(2) == 0) {
      benchmark::DoNotOptimize(
          alignGroupsByLibrary(sequences, made.tree, weights, library, joins, threads));
    } else {
      const PairRuns runs = pairRuns(library, made.partners, threads);
      benchmark::DoNotOptimize(
          alignGroupsByLibrary(sequences, made.tree, weights, library, joins, threads, &runs));
    }
  }
}

BENCHMARK(BM_PairwiseAlignments)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transformation)->ArgsProduct({{25, 50, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairPosteriors)->ArgsProduct({{25, 50}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryJoins)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartWithLibrary)->ArgsProduct({{25, 50, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseTransformation)
    ->ArgsProduct({{300, 500}, {16, 64}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SparseJoins)
    ->ArgsProduct({{300, 500}, {1, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
