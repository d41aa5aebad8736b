// Micro benchmarks of the two hot routines: each fast form beside its plain form on the same
// input, checked equal before anything is timed, with the ratio of their times summed up at the
// end of the run.
//
//   Lcs/{Fast,Reference}/NxN          fill + traceback of one protein-like pair
//   Evaluation/{Fast,Reference}/RxW   one evaluation of an R-row, W-column alignment (protein
//                                     rows, or few long DNA rows with most cells gaps)
//   LcsPass/<form>/PxN                one progressive pass: a row string of N letters against
//                                     P-1 related strings, LCS of every pair; the forms are one
//                                     thread (each pair one word of 64 cells a step, its whole
//                                     table kept), one thread with tables in blocks of columns
//                                     computed again in the traceback, and all threads of this
//                                     machine under the engine's memory budget; pairs whose
//                                     band proves its path take it (lcs/band_lcs.h), which
//                                     the close partners of PxNclose mostly do
//   LcsFill/<form>/<threads>/PxN      the column fill alone over the same pass, in blocks of
//                                     columns: one word per step, or four words of a column in
//                                     one AVX2 register; one thread or all of them
//   ProfileDp/Align/RxW               the best alignment of two protein profiles of R rows and
//                                     W columns each (one row: a pair of sequences): the whole
//                                     traceback kept up to 1000, rows in blocks recomputed in
//                                     the traceback at 4000

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "align/population.h"
#include "align/profile/profile.h"
#include "align/profile/profile_dp.h"
#include "align/profile/score_model.h"
#include "family.h"
#include "lcs/bit_columns.h"
#include "lcs/lcs_kernels.h"
#include "lcs/pair_group.h"
#include "lcs/plcs.h"
#include "reference/evaluation_reference.h"
#include "reference/lcs_table_reference.h"
#include "run/run_state.h"
#include "run/thread_pool.h"

namespace {

using zorvi::state;
using zorvi::bench::Alphabet;

// Two related protein-like sequences of exactly n letters: the second is the first evolved
// about 0.6 substitutions per site away, with its length brought back to n.
struct Pair {
  std::string a;
  std::string b;
};

Pair proteinPair(int n, std::uint64_t seed) {
  zorvi::bench::Random random(seed);
  zorvi::bench::FamilyOptions options;
  Pair pair;
  pair.a = zorvi::bench::randomSequence(Alphabet::kProtein, n, random);
  pair.b = zorvi::bench::evolve(pair.a, 0.6, options, random);
  while (pair.b.size() < pair.a.size()) pair.b.push_back(random.letter(Alphabet::kProtein));
  pair.b.resize(pair.a.size());
  return pair;
}

// An alignment of `rows` rows and `width` columns: each column has a leading letter that a row
// keeps with probability 0.65, replaces by another letter with 0.2, or holds a gap with 0.15.
std::vector<std::string> randomAlignment(int rows, int width, std::uint64_t seed,
                                         Alphabet alphabet = Alphabet::kProtein,
                                         double gapShare = 0.15) {
  zorvi::bench::Random random(seed);
  std::vector<std::string> out(static_cast<std::size_t>(rows), std::string(width, '-'));
  for (int c = 0; c < width; ++c) {
    const char lead = random.letter(alphabet);
    for (auto& row : out) {
      const double u = random.uniform();
      row[c] = u < gapShare ? '-' : u < gapShare + 0.2 ? random.letter(alphabet) : lead;
    }
  }
  return out;
}

// The engine reads its input file in its constructor; it gets a file of two empty sequences,
// and each benchmark then places its pair in the work array.
zorvi::plcs& engine() {
  static std::unique_ptr<zorvi::plcs> instance = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zorvi-micro-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "pair.fa").string();
    std::ofstream(file) << ">a\n>b\n";
    zorvi::resetState();
    state().file_seq = file;
    state().TOTAL = 2;
    auto e = std::make_unique<zorvi::plcs>();
    std::filesystem::remove_all(dir);
    return e;
  }();
  return *instance;
}

// One plain table for every pair, allocated once like the engine's.
zorvi::bench::PlainLcs& plainLcs() {
  static zorvi::bench::PlainLcs instance;
  return instance;
}

void runEngine(const Pair& pair) {
  zorvi::plcs& e = engine();  // before the pair is placed: the first call resets the run state
  state().sequences = {pair.a, pair.b};
  e.initializeMatrix(0, 1);
  e.getLCS(0, 1);
}

// Builds the alignment through the real constructor: with an empty backbone it takes each
// stored row as it is.
zorvi::Population placeAlignment(const std::vector<std::string>& rows) {
  auto& s = state();
  s.TOTAL = static_cast<int>(rows.size());
  s.seq = rows;
  s.lcs.clear();
  s.LLCS = 0;
  return zorvi::Population(1);
}

bool checkLcs(const Pair& pair) {
  runEngine(pair);
  plainLcs().fill(pair.a, pair.b);
  const zorvi::bench::PlainPair want = plainLcs().traceback(pair.a, pair.b);
  return engine().alnRow1 == want.row1 && engine().alnRow2 == want.row2 &&
         engine().alnLength == want.length && state().lcs == want.lcs;
}

bool checkEvaluation(const std::vector<std::string>& rows) {
  zorvi::Population pop = placeAlignment(rows);
  pop.evaluatePopulation(0);
  const auto& s = state();
  const auto width = static_cast<std::size_t>(s.max_MSA);
  const zorvi::testing::ReferenceEvaluation want = zorvi::testing::referenceEvaluation(rows, width);
  return s.aChromo[s.TOTAL] == want.consensus &&
         std::vector<std::int64_t>(s.Gaps.begin(), s.Gaps.begin() + width) == want.gaps &&
         s.F1 == want.F1 && s.F2 == want.F2 && s.F3 == want.F3 && s.F4 == want.F4 &&
         s.F5 == want.F5;
}

void lcsFast(benchmark::State& st, const Pair& pair) {
  zorvi::plcs& e = engine();
  state().sequences = {pair.a, pair.b};
  for (auto _ : st) {
    e.initializeMatrix(0, 1);
    e.getLCS(0, 1);
    benchmark::DoNotOptimize(state().lcs.data());
  }
  st.counters["cells"] = benchmark::Counter(static_cast<double>(pair.a.size() * pair.b.size()),
                                            benchmark::Counter::kIsIterationInvariantRate);
}

void lcsReference(benchmark::State& st, const Pair& pair) {
  for (auto _ : st) {
    plainLcs().fill(pair.a, pair.b);
    zorvi::bench::PlainPair result = plainLcs().traceback(pair.a, pair.b);
    benchmark::DoNotOptimize(result.lcs.data());
  }
  st.counters["cells"] = benchmark::Counter(static_cast<double>(pair.a.size() * pair.b.size()),
                                            benchmark::Counter::kIsIterationInvariantRate);
}

void evaluationFast(benchmark::State& st, const std::vector<std::string>& rows) {
  zorvi::Population pop = placeAlignment(rows);
  for (auto _ : st) {
    pop.evaluatePopulation(0);
    benchmark::DoNotOptimize(state().F3);
  }
  st.counters["cells"] = benchmark::Counter(static_cast<double>(rows.size() * rows[0].size()),
                                            benchmark::Counter::kIsIterationInvariantRate);
}

void evaluationReference(benchmark::State& st, const std::vector<std::string>& rows) {
  for (auto _ : st) {
    zorvi::testing::ReferenceEvaluation scores =
        zorvi::testing::referenceEvaluation(rows, rows[0].size());
    benchmark::DoNotOptimize(scores.F3);
  }
  st.counters["cells"] = benchmark::Counter(static_cast<double>(rows.size() * rows[0].size()),
                                            benchmark::Counter::kIsIterationInvariantRate);
}

// One pass of the progressive LCS, as the engine runs it: the row string's masks built once,
// one pair per partner, each thread with its own scratch space.
struct PassInput {
  std::string rows;
  std::vector<std::string> partners;
  double cells = 0;
};

PassInput passInput(int count, int n, std::uint64_t seed, double divergence = 0.3) {
  zorvi::bench::Random random(seed);
  zorvi::bench::FamilyOptions options;
  PassInput input;
  input.rows = zorvi::bench::randomSequence(Alphabet::kDna, n, random);
  for (int k = 1; k < count; ++k) {
    input.partners.push_back(zorvi::bench::evolve(input.rows, divergence, options, random));
    input.cells += static_cast<double>(n) * static_cast<double>(input.partners.back().size());
  }
  return input;
}

// budget: what one pair's vectors may take (0: always blocks); threads: 1 or all of them.
void lcsPass(benchmark::State& st, const PassInput& input, std::size_t budget, int threads) {
  zorvi::RowMasks masks;
  masks.buildFor(input.rows);
  std::vector<zorvi::PairScratch> scratch(static_cast<std::size_t>(threads));
  std::vector<std::string> results(input.partners.size());
  zorvi::ThreadPool& pool = zorvi::sharedPool(threads);
  for (auto _ : st) {
    pool.run(input.partners.size(), [&](std::size_t k, int thread) {
      zorvi::pairLcs(masks, input.partners[k], budget, scratch[thread], results[k]);
    });
    benchmark::DoNotOptimize(results.data());
  }
  st.counters["cells"] =
      benchmark::Counter(input.cells, benchmark::Counter::kIsIterationInvariantRate);
  st.counters["threads"] = pool.threads();
}

// The same pass in groups of four pairs, each group advanced in the lanes of one vector.
void lcsPassGroups(benchmark::State& st, const PassInput& input, std::size_t budget, int threads) {
  if (!zorvi::lcsKernels().groupFill) {
    st.SkipWithError("no AVX2 on this processor");
    return;
  }
  zorvi::RowMasks masks;
  masks.buildFor(input.rows);
  std::vector<zorvi::GroupScratch> scratch(static_cast<std::size_t>(threads));
  std::vector<std::string> results(input.partners.size());
  const std::size_t lanes = zorvi::kGroupLanes;
  const std::size_t groups = (input.partners.size() + lanes - 1) / lanes;
  zorvi::ThreadPool& pool = zorvi::sharedPool(threads);
  for (auto _ : st) {
    pool.run(groups, [&](std::size_t g, int thread) {
      std::array<const std::string*, zorvi::kGroupLanes> strings{};
      std::array<std::string*, zorvi::kGroupLanes> out{};
      const std::size_t count = std::min(lanes, input.partners.size() - g * lanes);
      for (std::size_t q = 0; q < count; ++q) {
        strings[q] = &input.partners[g * lanes + q];
        out[q] = &results[g * lanes + q];
      }
      zorvi::groupLcs(masks, strings.data(), count, budget * lanes, scratch[thread], out.data());
    });
    benchmark::DoNotOptimize(results.data());
  }
  st.counters["cells"] =
      benchmark::Counter(input.cells, benchmark::Counter::kIsIterationInvariantRate);
  st.counters["threads"] = pool.threads();
}

// The column fill alone over one pass, each partner's columns in blocks of about sqrt(m) as the
// pairs sharing a pass fill them (each block from the last vector of the one before, the block
// staying in cache): one word of a column per step, or four words in one AVX2 register.
void lcsFill(benchmark::State& st, const PassInput& input, bool vector, int threads) {
#if ZORVI_SIMD && defined(__x86_64__)
  const zorvi::FillColumnsKernel fill =
      vector ? zorvi::fillColumnsVector : zorvi::fillColumnsScalar;
#else
  const zorvi::FillColumnsKernel fill = zorvi::fillColumnsScalar;
#endif
  if (vector && fill != zorvi::lcsKernels().fillColumns) {
    st.SkipWithError("no AVX2 on this processor");
    return;
  }
  zorvi::RowMasks masks;
  masks.buildFor(input.rows);
  const std::size_t words = masks.words;
  zorvi::ThreadPool& pool = zorvi::sharedPool(threads);
  std::vector<std::vector<std::uint64_t>> blocks(static_cast<std::size_t>(pool.threads()));
  std::vector<std::uint64_t> last(input.partners.size());
  for (auto _ : st) {
    pool.run(input.partners.size(), [&](std::size_t k, int thread) {
      const std::string& b = input.partners[k];
      const std::size_t m = b.size();
      const std::size_t step = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(m)));
      std::vector<std::uint64_t>& block = blocks[static_cast<std::size_t>(thread)];
      block.resize((step + 1) * words);
      std::uint64_t* keep = block.data() + step * words;  // the vector each block starts from
      const std::uint64_t* before = nullptr;
      for (std::size_t from = 0; from < m; from += step) {
        const std::size_t to = std::min(m, from + step);
        fill(masks, words, b, from, to, before, block.data());
        std::copy(block.data() + (to - from - 1) * words, block.data() + (to - from) * words, keep);
        before = keep;
      }
      last[k] = keep[words - 1];
    });
    benchmark::DoNotOptimize(last.data());
  }
  st.counters["cells"] =
      benchmark::Counter(input.cells, benchmark::Counter::kIsIterationInvariantRate);
  st.counters["threads"] = pool.threads();
}

// Two profiles of `rows` rows of a random protein alignment each, as the accurate start joins
// groups of aligned rows. The profiles point at the model, which therefore stays in place.
struct ProfilePair {
  std::unique_ptr<zorvi::profile::ScoreModel> model;
  std::vector<zorvi::profile::Profile> profiles;  // a, b
};

zorvi::profile::Profile rowsProfile(const std::vector<std::string>& rows,
                                    const zorvi::profile::ScoreModel& model) {
  using zorvi::profile::Profile;
  Profile p(rows[0], 1.0f, model);
  const std::vector<zorvi::profile::Step> straight(rows[0].size(), zorvi::profile::Step::kBoth);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    p = Profile(p, Profile(rows[r], 1.0f, model), straight);
  }
  return p;
}

ProfilePair profilePair(int rows, int width, std::uint64_t seed) {
  const std::vector<std::string> a = randomAlignment(rows, width, seed);
  const std::vector<std::string> b = randomAlignment(rows, width, seed + 1);
  ProfilePair out;
  out.model = std::make_unique<zorvi::profile::ScoreModel>(a, zorvi::SubstitutionMatrix::blosum62(),
                                                           zorvi::profile::GapCosts{});
  out.profiles.push_back(rowsProfile(a, *out.model));
  out.profiles.push_back(rowsProfile(b, *out.model));
  return out;
}

void profileAlign(benchmark::State& st, const ProfilePair& input) {
  for (auto _ : st) {
    const zorvi::profile::Alignment al =
        zorvi::profile::alignProfiles(input.profiles[0], input.profiles[1], *input.model);
    benchmark::DoNotOptimize(al.score);
  }
  st.counters["cells"] =
      benchmark::Counter(static_cast<double>(input.profiles[0].width()) * input.profiles[1].width(),
                         benchmark::Counter::kIsIterationInvariantRate);
}

// The console output as usual, and at the end one line per input: reference time over fast
// time, beside the target ratio of its group.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: the whole-run script keeps this output in a file.
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const char* form : {"/Fast/", "/Reference/"}) {
        const std::size_t at = name.find(form);
        if (at == std::string::npos) continue;
        const std::string key = name.substr(0, at) + " " + name.substr(at + std::strlen(form));
        (form[1] == 'F' ? fast_ : reference_)[key] = seconds;
      }
    }
  }

  void Finalize() override {
    std::ostream& out = GetOutputStream();
    out << "\nreference / fast (wall time of one call)\n";
    for (const auto& [key, fast] : fast_) {
      const auto ref = reference_.find(key);
      if (ref == reference_.end() || fast <= 0) continue;
      const double target = key.rfind("Lcs", 0) == 0 ? 20 : 50;
      const double ratio = ref->second / fast;
      char line[200];
      std::snprintf(line, sizeof line,
                    "  %-24s fast %10.3f ms  reference %10.3f ms  %7.1fx  (target %.0fx: %s)\n",
                    key.c_str(), fast * 1e3, ref->second * 1e3, ratio, target,
                    ratio >= target ? "met" : "NOT met");
      out << line;
    }
    ConsoleReporter::Finalize();
  }

 private:
  std::map<std::string, double> fast_;
  std::map<std::string, double> reference_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  static const std::vector<std::pair<int, Pair>> pairs = {{1000, proteinPair(1000, 11)},
                                                          {10000, proteinPair(10000, 12)}};
  struct Shape {
    int rows;
    int width;
  };
  static const std::vector<std::pair<Shape, std::vector<std::string>>> alignments = {
      {{500, 400}, randomAlignment(500, 400, 21)},
      {{2000, 200}, randomAlignment(2000, 200, 22)},
      // Few long DNA rows, most cells gaps, as a long DNA alignment is scored.
      {{50, 40000}, randomAlignment(50, 40000, 23, Alphabet::kDna, 0.6)}};

  // The forms must agree before their times mean anything.
  bool agree = true;
  for (const auto& [n, pair] : pairs) {
    if (!checkLcs(pair)) {
      std::cerr << "Lcs " << n << "x" << n << ": the engine and the plain table disagree\n";
      agree = false;
    }
  }
  for (const auto& [shape, rows] : alignments) {
    if (!checkEvaluation(rows)) {
      std::cerr << "Evaluation " << shape.rows << "x" << shape.width
                << ": the fast and the pairwise scores disagree\n";
      agree = false;
    }
  }
  if (!agree) return 1;

  for (const auto& [n, pair] : pairs) {
    const std::string size = std::to_string(n) + "x" + std::to_string(n);
    const auto unit = n >= 10000 ? benchmark::kMillisecond : benchmark::kMicrosecond;
    benchmark::RegisterBenchmark(("Lcs/Fast/" + size).c_str(), lcsFast, std::cref(pair))
        ->Unit(unit);
    benchmark::RegisterBenchmark(("Lcs/Reference/" + size).c_str(), lcsReference, std::cref(pair))
        ->Unit(unit);
  }
  for (const auto& [shape, rows] : alignments) {
    const std::string size = std::to_string(shape.rows) + "x" + std::to_string(shape.width);
    benchmark::RegisterBenchmark(("Evaluation/Fast/" + size).c_str(), evaluationFast,
                                 std::cref(rows))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Evaluation/Reference/" + size).c_str(), evaluationReference,
                                 std::cref(rows))
        ->Unit(benchmark::kMicrosecond);
  }

  // The engine's budget for all the pairs that run at once, shared by the threads.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const std::size_t budget = (std::size_t{32} << 20) / static_cast<std::size_t>(cores);
  static const std::vector<std::pair<std::string, PassInput>> passes = {
      {"32x1000", passInput(32, 1000, 31)}, {"48x15000", passInput(48, 15000, 32)}};
  // Close partners: the engine takes most pairs from a narrow band of their tables.
  static const PassInput close = passInput(48, 15000, 33, 0.05);
  benchmark::RegisterBenchmark("LcsPass/OneThread/48x15000close", lcsPass, std::cref(close),
                               SIZE_MAX, 1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("LcsPass/AllThreads/48x15000close", lcsPass, std::cref(close),
                               budget, cores)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  for (const auto& [size, input] : passes) {
    benchmark::RegisterBenchmark(("LcsPass/OneThread/" + size).c_str(), lcsPass, std::cref(input),
                                 SIZE_MAX, 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("LcsPass/OneThreadBlocks/" + size).c_str(), lcsPass,
                                 std::cref(input), std::size_t{0}, 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("LcsPass/AllThreads/" + size).c_str(), lcsPass, std::cref(input),
                                 budget, cores)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("LcsPass/OneThreadGroups/" + size).c_str(), lcsPassGroups,
                                 std::cref(input), SIZE_MAX / zorvi::kGroupLanes, 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("LcsPass/OneThreadGroupBlocks/" + size).c_str(), lcsPassGroups,
                                 std::cref(input), std::size_t{0}, 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("LcsPass/AllThreadsGroups/" + size).c_str(), lcsPassGroups,
                                 std::cref(input), budget, cores)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const auto& [form, vector] : {std::pair{"OneWord", false}, std::pair{"FourWords", true}}) {
      benchmark::RegisterBenchmark(("LcsFill/" + std::string(form) + "/OneThread/" + size).c_str(),
                                   lcsFill, std::cref(input), vector, 1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("LcsFill/" + std::string(form) + "/AllThreads/" + size).c_str(),
                                   lcsFill, std::cref(input), vector, cores)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }

  static const std::vector<std::pair<std::string, ProfilePair>> profiles = [] {
    std::vector<std::pair<std::string, ProfilePair>> v;
    v.emplace_back("1x300", profilePair(1, 300, 43));
    v.emplace_back("8x1000", profilePair(8, 1000, 41));
    v.emplace_back("8x4000", profilePair(8, 4000, 42));
    return v;
  }();
  for (const auto& [size, input] : profiles) {
    benchmark::RegisterBenchmark(("ProfileDp/Align/" + size).c_str(), profileAlign,
                                 std::cref(input))
        ->Unit(benchmark::kMillisecond);
  }

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
