// zorvi_refine [--guarded] -g N IN.fa OUT.fa
//
// Refines a given alignment with the operator schedule of rank 0 alone, so that what the
// operators do to an alignment can be measured apart from how it was started: reads an aligned
// FASTA file (names, rows of one length, '-' for gaps; letters upper-cased, all-gap columns
// dropped), runs up to N generations with the stop rule of a single rank and then the closing
// phase, with the moves guarded as in the accurate mode or not, and writes the rows as aligned
// FASTA. Prints the generations run and the matrix sum-of-pairs before and after on stderr.
// Exit status 0, or 2 with a message when the arguments or the input are unfit.

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "align/live_gaps.h"
#include "align/move_guard.h"
#include "align/population.h"
#include "evolve/evolution.h"
#include "run/run_state.h"

namespace {

using zorvi::Population;
using zorvi::RunState;
using zorvi::state;

struct Aligned {
  std::vector<std::string> names;
  std::vector<std::string> rows;
};

int fail(const std::string& message) {
  std::cerr << "zorvi_refine: " << message << "\n";
  return 2;
}

bool readAligned(const std::string& path, Aligned& a, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '>') {
      const std::size_t end = line.find_first_of(" \t", 1);
      a.names.push_back(line.substr(1, end == std::string::npos ? std::string::npos : end - 1));
      a.rows.emplace_back();
      continue;
    }
    for (const char ch : line) {
      if (std::isspace(static_cast<unsigned char>(ch))) continue;
      if (a.rows.empty()) {
        error = path + ": text before the first '>' line";
        return false;
      }
      a.rows.back().push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    }
  }
  if (a.rows.size() < 2) {
    error = path + ": fewer than two sequences";
    return false;
  }
  for (const std::string& row : a.rows) {
    if (row.size() != a.rows[0].size()) {
      error = path + ": rows of different lengths";
      return false;
    }
    if (row.find_first_not_of('-') == std::string::npos) {
      error = path + ": a row without letters";
      return false;
    }
  }
  return true;
}

// The single-rank stop rule of the generation loop: stop once F3 and F4 repeat.
struct StopRule {
  bool seen = false;
  float f3 = 0, f4 = 0;
  bool stops() {
    const RunState& s = state();
    const bool repeat = seen && s.F3 == f3 && s.F4 == f4;
    seen = true;
    f3 = s.F3;
    f4 = s.F4;
    return repeat;
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool guarded = false;
  int generations = -1;
  std::vector<std::string> files;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--guarded") {
      guarded = true;
    } else if (arg == "-g" && k + 1 < argc) {
      generations = std::atoi(argv[++k]);
    } else {
      files.push_back(arg);
    }
  }
  if (generations < 1 || files.size() != 2) {
    return fail("usage: zorvi_refine [--guarded] -g N IN.fa OUT.fa (N at least 1)");
  }
  Aligned input;
  std::string error;
  if (!readAligned(files[0], input, error)) return fail(error);

  zorvi::resetState();
  Population pop(1);  // on the empty state: builds nothing, the rows are set below
  RunState& s = state();
  s.my_id = 0;
  s.p = 1;
  s.accurate = guarded;
  s.TOTAL = static_cast<int>(input.rows.size());
  for (const std::string& row : input.rows) {
    std::string letters;
    for (const char ch : row) {
      if (ch != '-') letters.push_back(ch);
    }
    s.seqlen.push_back(static_cast<int>(letters.size()));
    s.seq.push_back(std::move(letters));
  }
  s.aChromo = input.rows;
  s.aChromo.emplace_back();  // the consensus row, filled by the first evaluation
  s.max_MSA = static_cast<std::int64_t>(input.rows[0].size());
  bool removed = false;
  pop.rGaps(removed);

  const std::int64_t before = zorvi::MoveGuard().score();
  int generation = 0;
  pop.evaluatePopulation(generation);
  StopRule rule;
  bool stop = false;
  {
    // One gap tally for all the operator calls, as in a run.
    const zorvi::LiveGaps live;
    do {
      ++generation;
      zorvi::generationBody(pop, generation);
      stop = rule.stops();
    } while (!stop && generation != generations);
    zorvi::closingPhase(pop, generation);
  }
  const std::int64_t after = zorvi::MoveGuard().score();

  std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
  for (int i = 0; i < s.TOTAL; ++i) out << '>' << input.names[i] << '\n' << s.aChromo[i] << '\n';
  out.close();
  if (!out) return fail("cannot write " + files[1]);
  std::cerr << "generations " << generation << ", matrix sum-of-pairs " << before << " -> " << after
            << (guarded ? " (guarded)" : " (plain)") << "\n";
  return 0;
}
