// The cost of the accurate mode's final choice among ranks, per rank and on rank 0, for a large
// gapped family (20,000 rows of about 150 letters in 7,000 columns) and a mid-size one: the
// summary every rank makes (column fingerprints, the sampled residues' columns), its weighted
// sum-of-pairs, and rank 0's shared-pair count of two candidates and column support; and rank
// 0's consensus of four candidates (the accurate starts of ranks 0 to 3) of synthetic families of
// 100 and 200 members.
//
//   build-bench/bench/zorvi_choice_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "align/profile/anchored_alignment.h"
#include "align/rank_variant.h"
#include "evolve/candidate_choice.h"
#include "evolve/candidate_consensus.h"
#include "family.h"

namespace {

using zorvi::CandidateSummary;

// Rows of `width` columns with `letters` residues each at random places; `again` re-draws every
// tenth row of `base` instead (a second candidate that differs in part).
std::vector<std::string> gappedRows(int rows, int width, int letters, unsigned seed,
                                    const std::vector<std::string>* base = nullptr) {
  std::mt19937 random(seed);
  const std::string alphabet = "ACDEFGHIKLMNPQRSTVWY";
  std::vector<std::string> out;
  std::vector<int> places(static_cast<std::size_t>(width));
  for (int r = 0; r < rows; ++r) {
    if (base != nullptr && r % 10 != 0) {
      out.push_back((*base)[static_cast<std::size_t>(r)]);
      continue;
    }
    for (int c = 0; c < width; ++c) places[static_cast<std::size_t>(c)] = c;
    std::shuffle(places.begin(), places.end(), random);
    std::string row(static_cast<std::size_t>(width), '-');
    for (int k = 0; k < letters; ++k) {
      row[static_cast<std::size_t>(places[static_cast<std::size_t>(k)])] = alphabet[random() % 20];
    }
    out.push_back(row);
  }
  return out;
}

struct Family {
  std::vector<std::string> a, b;
  std::vector<int> sample;
};

const Family& family(int rows, int width, int letters) {
  static std::vector<std::pair<int, Family>> made;
  for (const auto& [key, f] : made) {
    if (key == rows) return f;
  }
  Family f;
  f.a = gappedRows(rows, width, letters, 1);
  f.b = gappedRows(rows, width, letters, 2, &f.a);
  f.sample = zorvi::sampledRows(std::vector<int>(static_cast<std::size_t>(rows), letters),
                                zorvi::kSampleResidues);
  made.emplace_back(rows, std::move(f));
  return made.back().second;
}

const Family& shapeOf(const benchmark::State& state) {
  return state.range(0) == 0 ? family(20000, 7000, 150) : family(2000, 400, 200);
}

void BM_Summarize(benchmark::State& state) {
  const Family& f = shapeOf(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorvi::summarize(f.a, static_cast<int>(f.a.size()), f.sample));
  }
}

void BM_PairObjective(benchmark::State& state) {
  const Family& f = shapeOf(state);
  const auto pairs = zorvi::objectivePairs(static_cast<int>(f.a.size()), zorvi::kObjectivePairs);
  const auto matrix = zorvi::SubstitutionMatrix::blosum62();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zorvi::pairObjective(f.a, pairs, matrix, zorvi::objectiveGaps(zorvi::Alphabet::kProtein)));
  }
}

void BM_SharedPairs(benchmark::State& state) {
  const Family& f = shapeOf(state);
  const CandidateSummary a = zorvi::summarize(f.a, static_cast<int>(f.a.size()), f.sample);
  const CandidateSummary b = zorvi::summarize(f.b, static_cast<int>(f.b.size()), f.sample);
  state.counters["sampled_residues"] = static_cast<double>(a.columns.size());
  for (auto _ : state) benchmark::DoNotOptimize(zorvi::sharedPairs(a.columns, b.columns));
}

void BM_ChooseAndSupport(benchmark::State& state) {
  const Family& f = shapeOf(state);
  const int ranks = static_cast<int>(state.range(1));
  std::vector<CandidateSummary> candidates;
  for (int r = 0; r < ranks; ++r) {
    candidates.push_back(
        zorvi::summarize(r % 2 == 0 ? f.a : f.b, static_cast<int>(f.a.size()), f.sample));
  }
  for (auto _ : state) {
    const int chosen = zorvi::chooseCandidate(candidates);
    benchmark::DoNotOptimize(zorvi::columnSupport(candidates, chosen));
  }
}

// Four candidates of a family of `count` members of about `length` letters: the accurate starts
// of ranks 0 to 3, and the letters of each row.
struct Candidates {
  std::vector<CandidateSummary> summaries;
  std::vector<std::string> letters;
};

const Candidates& candidatesOf(int count, int length) {
  static std::vector<std::pair<int, Candidates>> made;
  for (const auto& [key, c] : made) {
    if (key == count) return c;
  }
  zorvi::bench::FamilyOptions options;
  options.count = count;
  options.length = length;
  options.seed = 7;
  Candidates c;
  for (const auto& m : zorvi::bench::makeFamily(options)) c.letters.push_back(m.residues);
  std::vector<int> every;
  for (int r = 0; r < count; ++r) every.push_back(r);
  const auto base = zorvi::profile::defaultSettings(zorvi::Alphabet::kProtein);
  for (int rank = 0; rank < 4; ++rank) {
    const auto rows = zorvi::profile::anchoredAlignment(
        c.letters, "", zorvi::rankSettings(base, zorvi::Alphabet::kProtein, rank));
    c.summaries.push_back(zorvi::summarize(rows, count, every));
  }
  made.emplace_back(count, std::move(c));
  return made.back().second;
}

// The library, the tree and the joins of the consensus, then its summary and its place
// (betterConsensus whole), on one thread.
void BM_Consensus(benchmark::State& state) {
  const Candidates& c =
      candidatesOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zorvi::betterConsensus(c.summaries, c.letters, zorvi::Alphabet::kProtein));
  }
}

// The consensus library alone.
void BM_ConsensusLibrary(benchmark::State& state) {
  const Candidates& c =
      candidatesOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<int> lengths;
  for (const std::string& l : c.letters) lengths.push_back(static_cast<int>(l.size()));
  std::vector<const std::vector<std::int32_t>*> columns;
  for (const CandidateSummary& s : c.summaries) columns.push_back(&s.columns);
  const std::vector<float> weights(columns.size(), 0.25f);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        zorvi::candidateLibrary(columns, lengths, weights, zorvi::kConsensusEntries));
}

// Shape 0: 20,000 x 7,000; shape 1: 2,000 x 400.
BENCHMARK(BM_Summarize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairObjective)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedPairs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseAndSupport)
    ->Args({0, 4})
    ->Args({0, 8})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsensusLibrary)->Args({100, 300})->Args({200, 250})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Consensus)->Args({100, 300})->Args({200, 250})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
