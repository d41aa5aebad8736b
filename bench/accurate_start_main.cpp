// zorvi_start: writes the accurate initial alignment of a FASTA file as aligned FASTA, built on
// the backbone rank R would compute (rank 0 by default), before any operator runs; --variant V
// starts from the settings rank V varies (rank_variant.h) before the flags below apply.
//
//   zorvi_start [--rank R] [--variant V] [--anchors all|forced|none] [--open G] [--extend E]
//               [--scaling S] [--term T] [--tree-term T] [--ragged-from V] [--ragged-term T]
//               [--ragged-overhang O] [--ragged-probe N] [--kmer K] [--realign N]
//               [--realign-cells C] [--full-tree N]
//               [--open-rows R] [--offset O]
//               [--refine W] [--refine-min C] [--rounds R] [--order S]
//               [--pair-rows P] [--refine-limit N]
//               [--lib-max N] [--lib-cells C] [--lib-open G] [--lib-extend E] [--lib-term T]
//               [--lib-realign 0|1] [--lib-keep K] [--lib-identity I] [--lib-spread S]
//               [--lib-far F] [--lib-thirds Z] [--lib-sparse-to N]
//               [--lib-partners K] [--lib-hubs H] [--lib-per-join J] [--lib-probes P] [--large-from N] [--large-to N] [--threads T]
//               [--lib-refine W] [--lib-rounds R] [--lib-leaves 0|1] [--lib-order S] [--lib-random B]
//               [--lib-check 0|1] [--lib-threshold T] [--lib-transforms N]
//               [--lib-sparse-below 0|1]
//               [--match M] [--transition S] [--transversion V]
//               [--matrix FILE] [--matrix-scale X] IN.fa OUT.fa
//
// --match, --transition, --transversion: the base scores for DNA and RNA (transition and
// transversion at most 0). --matrix: the protein scores from a published matrix in its text
// form (a line of residue letters, then a line per residue), times --matrix-scale.
//
// --term T: end gaps at T x the inner costs; --tree-term T: then times T again on the guide-tree
// path only (families the pair library aligns keep their end gaps).
//
// --refine W: the refinement's work as W x sequences x (mean length)^2 cells (0: none).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "align/profile/anchored_alignment.h"
#include "align/rank_variant.h"
#include "lcs/plcs.h"
#include "run/counting_pass.h"
#include "run/run_state.h"

namespace {

// Prints the reason and then the whole option list to stderr, and returns 2 so that a caller can
// end the program with `return usage(...)`. In main, 2 therefore marks a bad command line, an
// unreadable matrix or an input without an alignment, while 1 marks a failure of getTOTAL or of
// writing the output.
int usage(const std::string& why) {
  std::cerr
      << "zorvi_start: " << why << "\n"
      << "usage: zorvi_start [--rank R] [--variant V] [--anchors all|forced|none] [--open G]"
         " [--extend E]\n"
         "                   [--scaling S] [--term T] [--tree-term T] [--ragged-from V]\n"
         "                   [--ragged-term T] [--ragged-overhang O] [--ragged-probe N]\n"
         "                   [--kmer K] [--realign N] [--realign-cells C] [--open-rows R]\n                   [--offset O]\n"
         "                   [--refine W] [--refine-min C] [--rounds R]\n"
         "                   [--order S] [--pair-rows P] [--refine-limit N]\n"
         "                   [--lib-max N] [--lib-cells C] [--lib-open G] [--lib-extend E]\n"
         "                   [--lib-term T] [--lib-realign 0|1] [--lib-keep K]\n"
         "                   [--lib-identity I] [--lib-spread S] [--lib-far F] [--lib-thirds Z]\n"
         "                   [--lib-sparse-to N] [--lib-sparse-cells C] [--lib-partners K]\n"
         "                   [--lib-sparse-open G] [--lib-sparse-extend E] [--lib-hubs H]\n"
         "                   [--lib-per-join J] [--lib-probes P]\n"
         "                   [--lib-refine W] [--lib-rounds R] [--lib-leaves 0|1]\n"
         "                   [--lib-order S] [--lib-random B] [--lib-check 0|1]\n"
         "                   [--lib-threshold T] [--lib-transforms N] [--lib-sparse-below 0|1]\n"
         "                   [--lib-weights 0|1|2] [--lib-product 0|1] [--lib-post-to N]\n"
         "                   [--lib-post-cells C] [--lib-sparse-post 0|1]\n"
         "                   [--hmm-open D]"
         " [--hmm-extend E] [--hmm-scale S] [--hmm-min P] [--hmm-band B]\n"
         "                   [--large-from N] [--large-to N] [--threads T] [--match M]\n"
         "                   [--transition S] [--transversion V] [--matrix FILE]\n"
         "                   [--base-matrix FILE] [--matrix-scale X] IN.fa OUT.fa\n";
  return 2;
}

// A protein matrix from a text file as published (lines of '#' comments, a line of the residue
// letters, then one line per residue: its letter and its scores), times `scale`, as a 256 x 256
// table by byte. Bytes the file does not name score as its X, or -1 x scale without one.
std::vector<float> readMatrix(const std::string& path, double scale, std::string& why) {
  // Failure is signalled by an empty result with the reason in `why`. A successful read returns
  // 65,536 entries, so the caller can test the table for emptiness and needs no separate flag.
  std::ifstream file(path);
  if (!file) {
    why = "cannot read " + path;
    return {};
  }
  std::string line;
  std::string letters;
  // One row per possible byte, so a residue letter is its own index. A row left empty means that
  // the file gave no scores for that byte, which is what `known` tests below.
  std::vector<std::vector<double>> rows(256);
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    // The first line that is neither empty nor a comment names the columns. Joining its words
    // drops the spacing, so "A  R  N" becomes "ARN" and the position of a letter in `letters` is
    // the column of its scores.
    if (letters.empty()) {
      std::string w;
      while (words >> w) letters += w;
      continue;
    }
    std::string head;
    words >> head;
    double v = 0;
    // Reading stops at the first word that is not a number, so stray text shortens the list and
    // the count check below rejects the line. With the columns "ARN", "R -1 5 0" gives three
    // values and passes, while "R -1 x 0" gives one and fails.
    std::vector<double> values;
    while (words >> v) values.push_back(v);
    if (head.size() != 1 || values.size() != letters.size()) {
      why = "unreadable matrix line in " + path + ": " + line;
      return {};
    }
    // The cast keeps the index in 0 to 255 where char is signed; a byte above 127 would otherwise
    // index before the start of `rows`. If a residue has two lines, the later one replaces the
    // earlier.
    rows[static_cast<unsigned char>(head[0])] = values;
  }
  // A byte counts as known only with both a row and a column. The lookup below uses it as a row
  // for one residue and as a column for the other, and a missing column would turn the result of
  // `find` into an index far outside the row.
  const auto known = [&](unsigned char c) {
    return !rows[c].empty() && letters.find(static_cast<char>(c)) != std::string::npos;
  };
  // Worked out once, before the loops, because X stands in for every unknown byte and may itself
  // be missing from the file.
  const bool hasX = known('X');
  std::vector<float> table(256 * 256);
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // Each side falls back to X on its own, so a known residue against an unknown byte takes the
      // known residue's score against X. The match is by exact byte: a lower-case letter is
      // unknown unless the file names it in lower case.
      const unsigned char x =
          known(static_cast<unsigned char>(a)) ? static_cast<unsigned char>(a) : 'X';
      const unsigned char y =
          known(static_cast<unsigned char>(b)) ? static_cast<unsigned char>(b) : 'X';
      // This value stays only when a side has become X and the file does not define X. It is
      // scaled like the others, so a scale of 2 makes it -2.
      double v = -1;
      // The first residue picks the row and the second the column, so a matrix that is not
      // symmetric keeps its direction.
      if ((x != 'X' || hasX) && (y != 'X' || hasX)) v = rows[x][letters.find(static_cast<char>(y))];
      // Row-major by byte: the pair A (65), R (82) lies at 65 x 256 + 82 = 16722. Code that reads
      // this table must use the same order.
      table[static_cast<std::size_t>(a) * 256 + static_cast<std::size_t>(b)] =
          static_cast<float>(v * scale);
    }
  }
  return table;
}

}  // namespace

// Option values wait in local variables because the settings they change depend on the alphabet,
// which is known only after the sequences are read. The order is: parse, read the input and
// compute the backbone, pick the preset, apply the given options over it, align, write.
int main(int argc, char** argv) {
  using namespace zorvi;
  int rank = 0;
  int variant = 0;
  std::string anchors;
  // From here on, -1 mostly means "not given": the matching test further down is `>= 0`, so 0 is a
  // real value that replaces the preset and a negative argument leaves the preset alone. Options
  // for which this would not work start from another value.
  double open = -1;
  double extend = -1;
  double scaling = -1;
  double term = -1;
  double treeTerm = -1;
  double raggedFrom = -1;
  double raggedTerm = -1;
  double raggedOverhang = -1;
  int raggedProbe = -1;
  double openRows = -1;
  // A score offset may well be negative, so -1 cannot mean "not given" here; any value above -1e9
  // is taken as an offset.
  double offset = -1e9;
  int kmer = 0;
  int realign = -1;
  int fullTree = -1;
  // Work limits in cells are doubles read with atof, so they can exceed the range of int and can
  // be written with an exponent: 2e8 is read as 200,000,000, where atoi would stop at the "e" and
  // return 2.
  double realignCells = -1;
  double refine = -1;
  double refineMin = -1;
  int rounds = -1;
  long order = -1;
  int pairRows = -1;
  int refineLimit = -1;
  int libMax = -1;
  double libCells = -1;
  double libOpen = -1;
  double libExtend = -1;
  double libTerm = -1;
  int libRealign = -1;
  double libKeep = -1;
  int libThirds = -1;
  int libSparseTo = -1;
  double libSparseCells = -1;
  double libSparseOpen = -1;
  double libSparseExtend = -1;
  int libPartners = -1;
  int libHubs = -1;
  int libPerJoin = -1;
  int libProbes = -1;
  double libRefine = -1;
  int libRounds = -1;
  // The on/off options are ints rather than bools so that they have a third state: -1 keeps the
  // preset, 0 switches off and a positive value switches on.
  int libLeaves = -1;
  long libOrder = -1;
  int libRandom = -1;
  double libThreshold = -1;
  int libSparseBelow = -1;
  int libTransforms = -1;
  int libCheck = -1;
  int libWeights = -1;
  int libProduct = -1;
  double libPostCells = -1;
  int libPostTo = -1;
  int libSparsePost = -1;
  double hmmOpen = -1;
  double hmmExtend = -1;
  double hmmScale = -1;
  double hmmMin = -1;
  int hmmBand = -1;
  int threads = 1;
  double libIdentity = -1;
  double libSpread = -1;
  double libFar = -1;
  int largeFrom = -1;
  // Starts at -2 because -1 is a value that can be passed on to the settings; the test below is
  // `>= -1`.
  int largeTo = -2;
  int match = 0;
  // Substitution scores are at most 0, so a positive start value marks "not given" for these two,
  // and the tests below are `<= 0`. `match` is the reverse: it must be positive, so 0 marks it as
  // not given.
  int transition = 1;
  int transversion = 1;
  std::string matrixFile;
  std::string baseMatrixFile;
  double matrixScale = 1;
  std::string in;
  std::string out;
  for (int k = 1; k < argc; ++k) {
    const std::string flag = argv[k];
    // Only a leading "--" makes an argument an option, so options may stand before, between or
    // after the two file names. A repeated option keeps its last value.
    if (flag.rfind("--", 0) == 0) {
      if (k + 1 >= argc) return usage("missing value after " + flag);
      // The next argument is taken as the value without looking at its form, which lets negative
      // numbers such as "--transition -2" through. It is also taken before the name is checked, so
      // an unknown option at the very end is reported as missing its value.
      const std::string value = argv[++k];
      if (flag == "--rank") {
        rank = std::atoi(value.c_str());
      } else if (flag == "--variant") {
        variant = std::atoi(value.c_str());
      } else if (flag == "--anchors") {
        anchors = value;
      } else if (flag == "--open") {
        open = std::atof(value.c_str());
      } else if (flag == "--extend") {
        extend = std::atof(value.c_str());
      } else if (flag == "--scaling") {
        scaling = std::atof(value.c_str());
      } else if (flag == "--realign") {
        realign = std::atoi(value.c_str());
      } else if (flag == "--full-tree") {
        fullTree = std::atoi(value.c_str());
      } else if (flag == "--realign-cells") {
        realignCells = std::atof(value.c_str());
      } else if (flag == "--refine") {
        refine = std::atof(value.c_str());
      } else if (flag == "--refine-min") {
        refineMin = std::atof(value.c_str());
      } else if (flag == "--rounds") {
        rounds = std::atoi(value.c_str());
      } else if (flag == "--threads") {
        threads = std::atoi(value.c_str());
      } else if (flag == "--refine-limit") {
        refineLimit = std::atoi(value.c_str());
      } else if (flag == "--pair-rows") {
        pairRows = std::atoi(value.c_str());
      } else if (flag == "--order") {
        order = std::atol(value.c_str());
      } else if (flag == "--kmer") {
        kmer = std::atoi(value.c_str());
      } else if (flag == "--offset") {
        offset = std::atof(value.c_str());
      } else if (flag == "--open-rows") {
        openRows = std::atof(value.c_str());
      } else if (flag == "--lib-max") {
        libMax = std::atoi(value.c_str());
      } else if (flag == "--lib-cells") {
        libCells = std::atof(value.c_str());
      } else if (flag == "--lib-open") {
        libOpen = std::atof(value.c_str());
      } else if (flag == "--lib-extend") {
        libExtend = std::atof(value.c_str());
      } else if (flag == "--lib-term") {
        libTerm = std::atof(value.c_str());
      } else if (flag == "--lib-identity") {
        libIdentity = std::atof(value.c_str());
      } else if (flag == "--lib-spread") {
        libSpread = std::atof(value.c_str());
      } else if (flag == "--lib-far") {
        libFar = std::atof(value.c_str());
      } else if (flag == "--large-from") {
        largeFrom = std::atoi(value.c_str());
      } else if (flag == "--large-to") {
        largeTo = std::atoi(value.c_str());
      } else if (flag == "--lib-keep") {
        libKeep = std::atof(value.c_str());
      } else if (flag == "--lib-thirds") {
        libThirds = std::atoi(value.c_str());
      } else if (flag == "--lib-sparse-to") {
        libSparseTo = std::atoi(value.c_str());
      } else if (flag == "--lib-sparse-cells") {
        libSparseCells = std::atof(value.c_str());
      } else if (flag == "--lib-sparse-open") {
        libSparseOpen = std::atof(value.c_str());
      } else if (flag == "--lib-sparse-extend") {
        libSparseExtend = std::atof(value.c_str());
      } else if (flag == "--lib-partners") {
        libPartners = std::atoi(value.c_str());
      } else if (flag == "--lib-hubs") {
        libHubs = std::atoi(value.c_str());
      } else if (flag == "--lib-per-join") {
        libPerJoin = std::atoi(value.c_str());
      } else if (flag == "--lib-refine") {
        libRefine = std::atof(value.c_str());
      } else if (flag == "--lib-rounds") {
        libRounds = std::atoi(value.c_str());
      } else if (flag == "--lib-leaves") {
        libLeaves = std::atoi(value.c_str());
      } else if (flag == "--lib-order") {
        libOrder = std::atol(value.c_str());
      } else if (flag == "--lib-check") {
        libCheck = std::atoi(value.c_str());
      } else if (flag == "--lib-random") {
        libRandom = std::atoi(value.c_str());
      } else if (flag == "--lib-threshold") {
        libThreshold = std::atof(value.c_str());
      } else if (flag == "--lib-sparse-below") {
        libSparseBelow = std::atoi(value.c_str());
      } else if (flag == "--lib-transforms") {
        libTransforms = std::atoi(value.c_str());
      } else if (flag == "--lib-probes") {
        libProbes = std::atoi(value.c_str());
      } else if (flag == "--lib-weights") {
        libWeights = std::atoi(value.c_str());
      } else if (flag == "--lib-product") {
        libProduct = std::atoi(value.c_str());
      } else if (flag == "--lib-sparse-post") {
        libSparsePost = std::atoi(value.c_str());
      } else if (flag == "--lib-post-to") {
        libPostTo = std::atoi(value.c_str());
      } else if (flag == "--lib-post-cells") {
        libPostCells = std::atof(value.c_str());
      } else if (flag == "--hmm-open") {
        hmmOpen = std::atof(value.c_str());
      } else if (flag == "--hmm-extend") {
        hmmExtend = std::atof(value.c_str());
      } else if (flag == "--hmm-scale") {
        hmmScale = std::atof(value.c_str());
      } else if (flag == "--hmm-band") {
        hmmBand = std::atoi(value.c_str());
      } else if (flag == "--hmm-min") {
        hmmMin = std::atof(value.c_str());
      } else if (flag == "--lib-realign") {
        libRealign = std::atoi(value.c_str());
      } else if (flag == "--matrix") {
        matrixFile = value;
      } else if (flag == "--base-matrix") {
        baseMatrixFile = value;
      } else if (flag == "--matrix-scale") {
        matrixScale = std::atof(value.c_str());
      } else if (flag == "--match") {
        match = std::atoi(value.c_str());
      } else if (flag == "--transition") {
        transition = std::atoi(value.c_str());
      } else if (flag == "--transversion") {
        transversion = std::atoi(value.c_str());
      } else if (flag == "--tree-term") {
        treeTerm = std::atof(value.c_str());
      } else if (flag == "--ragged-from") {
        raggedFrom = std::atof(value.c_str());
      } else if (flag == "--ragged-term") {
        raggedTerm = std::atof(value.c_str());
      } else if (flag == "--ragged-overhang") {
        raggedOverhang = std::atof(value.c_str());
      } else if (flag == "--ragged-probe") {
        raggedProbe = std::atoi(value.c_str());
      } else if (flag == "--term") {
        term = std::atof(value.c_str());
      } else {
        return usage("unknown option " + flag);
      }
    } else if (in.empty()) {
      in = flag;
    } else if (out.empty()) {
      out = flag;
    } else {
      return usage("too many arguments");
    }
  }
  // The file names fill in order, input first, so a non-empty `out` implies that `in` is set too.
  if (out.empty()) return usage("input and output files needed");

  // Must stay a reference: getTOTAL and LCSi take no arguments and return only a status, so their
  // input and results pass through this shared state, and a copy would not show the results read
  // below.
  RunState& s = state();
  s.my_id = rank;
  // Makes the chosen rank the last of rank + 1 processes, so that my_id is below p: rank 3 gives p
  // = 4. The rank is used only here and above, for the backbone; it does not select the settings.
  s.p = rank + 1;
  s.file_seq = in;
  if (getTOTAL() != 0) return 1;
  // The order of the tests matters: with fewer than two sequences LCSi is not called at all.
  // Otherwise it has to finish with kDone before the backbone in `s.lcs` may be read.
  if (s.TOTAL < 2 || LCSi() != LcsStage::kDone) return usage("no alignment for " + in);

  // Takes a copy of the first TOTAL entries only, in their stored order. The names in `s.seqnam`
  // are matched to the aligned rows by this same index when the output is written.
  std::vector<std::string> sequences(s.seq.begin(), s.seq.begin() + s.TOTAL);
  const Alphabet alphabet = detectAlphabet(sequences);
  // The base is the preset for the detected alphabet, adjusted for `variant` rather than for
  // `rank`, so the two can be combined freely, such as the backbone of rank 0 with the settings of
  // variant 2.
  profile::AccurateSettings settings =
      rankSettings(profile::defaultSettings(alphabet), alphabet, variant);
  // An empty string keeps the preset's choice. A misspelt name is rejected here, after the
  // backbone has been computed, and not while the options are parsed.
  if (anchors == "all") {
    settings.anchors = profile::Anchors::kAll;
  } else if (anchors == "forced") {
    settings.anchors = profile::Anchors::kForced;
  } else if (anchors == "none") {
    settings.anchors = profile::Anchors::kNone;
  } else if (!anchors.empty()) {
    return usage("unknown anchors " + anchors);
  }
  // Changing the inner cost keeps the ratio of end cost to inner cost. With open 10 and termOpen
  // 5, "--open 12" gives termOpen 5 x 12/10 = 6. The end cost must be updated first, because the
  // ratio needs the old `gaps.open`, which the next line overwrites.
  if (open >= 0) {
    settings.gaps.termOpen *= static_cast<float>(open) / settings.gaps.open;
    settings.gaps.open = static_cast<float>(open);
  }
  if (extend >= 0) {
    settings.gaps.termExtend *= static_cast<float>(extend) / settings.gaps.extend;
    settings.gaps.extend = static_cast<float>(extend);
  }
  if (scaling >= 0) settings.gaps.residueScaling = static_cast<float>(scaling);
  // Runs after the two blocks above, so it multiplies the final inner costs and replaces the ratio
  // they kept, whatever the order on the command line. "--open 12 --term 0.5" gives termOpen 6
  // whether the preset's ratio was 0.5 or not.
  if (term >= 0) {
    settings.gaps.termOpen = static_cast<float>(term) * settings.gaps.open;
    settings.gaps.termExtend = static_cast<float>(term) * settings.gaps.extend;
  }
  // Stored as a separate factor and not multiplied into `gaps` here, so the end costs set above
  // stay as they are for the paths that do not use it.
  if (treeTerm >= 0) settings.treeTerm = static_cast<float>(treeTerm);
  if (raggedFrom >= 0) settings.raggedFrom = static_cast<float>(raggedFrom);
  if (raggedTerm >= 0) settings.raggedTerm = static_cast<float>(raggedTerm);
  if (raggedOverhang >= 0) settings.raggedOverhang = static_cast<float>(raggedOverhang);
  if (raggedProbe >= 0) settings.raggedProbe = raggedProbe;
  if (offset > -1e9) settings.scoreOffset = static_cast<float>(offset);
  if (openRows >= 0) settings.gaps.openByRows = static_cast<float>(openRows);
  // Zero does not count as a value here, unlike in most of the tests around it: "--kmer 0" keeps
  // the preset. The same holds for "--pair-rows".
  if (kmer > 0) settings.kmer = kmer;
  if (realign >= 0) settings.realignLimit = realign;
  if (fullTree >= 0) settings.fullTreeLimit = fullTree;
  if (realignCells >= 0) settings.realignCells = realignCells;
  if (refine >= 0) settings.refineWork = refine;
  if (refineMin >= 0) settings.refineMinCells = refineMin;
  if (rounds >= 0) settings.refineRounds = rounds;
  // The option is called order but fills a random seed. The conversion keeps the low 32 bits, so
  // where long has 64 bits 4294967297 gives the same seed as 1.
  if (order >= 0) settings.refineSeed = static_cast<std::uint32_t>(order);
  if (pairRows > 0) settings.refinePairRows = pairRows;
  if (refineLimit >= 0) settings.refineLimit = refineLimit;
  // The library has fields of its own for work, rounds, seed and gap costs. "--refine",
  // "--rounds", "--order" and "--open" do not reach them, and the "--lib-" options leave the
  // general settings unchanged.
  if (libMax >= 0) settings.library.maxSequences = libMax;
  if (libRefine >= 0) settings.library.refineWork = libRefine;
  if (libRounds >= 0) settings.library.refineRounds = libRounds;
  if (libLeaves >= 0) settings.library.refineLeavesFirst = libLeaves != 0;
  if (libOrder >= 0) settings.library.refineSeed = static_cast<std::uint32_t>(libOrder);
  // The field behind "--lib-random" is a number of bipartitions, not a switch, so the count is
  // passed on as given.
  if (libRandom >= 0) settings.library.refineBipartitions = libRandom;
  if (libThreshold >= 0) settings.library.refineThreshold = static_cast<float>(libThreshold);
  if (libSparseBelow >= 0) settings.library.sparseBelow = libSparseBelow != 0;
  if (libTransforms >= 0) settings.library.transforms = libTransforms;
  if (libCheck >= 0) settings.library.refinePairCheck = libCheck != 0;
  if (libCells >= 0) settings.library.maxCells = libCells;
  if (libOpen >= 0) settings.library.open = static_cast<float>(libOpen);
  if (libExtend >= 0) settings.library.extend = static_cast<float>(libExtend);
  // Stored as the plain number given. Unlike "--term" above, it is not multiplied by the open and
  // extend costs here, so changing "--lib-open" needs no correction of this field.
  if (libTerm >= 0) settings.library.term = static_cast<float>(libTerm);
  // Applied even when the option is absent, so a run uses one thread by default whatever the
  // preset says. Zero and negative counts become 1.
  settings.threads = std::max(1, threads);
  if (libIdentity >= 0) settings.library.maxIdentity = static_cast<float>(libIdentity);
  if (libSpread >= 0) settings.library.maxSpread = static_cast<float>(libSpread);
  if (libFar >= 0) settings.library.farIdentity = static_cast<float>(libFar);
  if (largeFrom >= 0) settings.largeFrom = largeFrom;
  if (largeTo >= -1) settings.largeTo = largeTo;
  if (libKeep >= 0) settings.library.keep = static_cast<float>(libKeep);
  if (libThirds >= 0) settings.library.thirds = libThirds;
  if (libSparseTo >= 0) settings.library.sparseTo = libSparseTo;
  if (libSparseCells >= 0) settings.library.sparseCells = libSparseCells;
  if (libSparseOpen >= 0) settings.library.sparseOpen = static_cast<float>(libSparseOpen);
  if (libSparseExtend >= 0) settings.library.sparseExtend = static_cast<float>(libSparseExtend);
  if (libPartners >= 0) settings.library.partners = libPartners;
  if (libHubs >= 0) settings.library.hubs = libHubs;
  if (libPerJoin >= 0) settings.library.perJoin = libPerJoin;
  if (libProbes >= 0) settings.library.probes = libProbes;
  if (libRealign >= 0) settings.library.realign = libRealign != 0;
  // The number is converted straight to the enumeration, so the meaning of 0, 1 and 2 on the
  // command line follows the values of LibraryWeights; reordering its members would change what
  // existing commands do.
  if (libWeights >= 0) settings.library.weights = static_cast<zorvi::profile::LibraryWeights>(libWeights);
  // Here the number is mapped by name instead: 0 selects kMin and a positive value selects
  // kProduct, independent of how Consistency is declared.
  if (libProduct >= 0)
    settings.library.consistency =
        libProduct ? zorvi::profile::Consistency::kProduct : zorvi::profile::Consistency::kMin;
  if (libPostCells >= 0) settings.library.posteriorCells = libPostCells;
  if (libPostTo >= 0) settings.library.posteriorTo = libPostTo;
  if (libSparsePost >= 0) settings.library.sparsePosterior = libSparsePost != 0;
  if (hmmOpen >= 0) settings.library.hmm.open = static_cast<float>(hmmOpen);
  if (hmmExtend >= 0) settings.library.hmm.extend = static_cast<float>(hmmExtend);
  if (hmmScale >= 0) settings.library.hmm.scale = static_cast<float>(hmmScale);
  // "--hmm-min" fills the field called threshold; the other hmm options have the same name as
  // their field.
  if (hmmMin >= 0) settings.library.hmm.threshold = static_cast<float>(hmmMin);
  if (hmmBand >= 0) settings.library.hmm.band = hmmBand;
  if (match > 0) settings.bases.match = match;
  if (transition <= 0) settings.bases.transition = transition;
  if (transversion <= 0) settings.bases.transversion = transversion;
  if (!matrixFile.empty()) {
    std::string why;
    // The table is read whatever alphabet was detected. `why` is filled only on failure, and an
    // empty table is the sign to stop and print it.
    settings.proteinScores = readMatrix(matrixFile, matrixScale, why);
    if (settings.proteinScores.empty()) return usage(why);
  }
  if (!baseMatrixFile.empty()) {
    std::string why;
    // Uses the same text form and the same reader as the protein matrix, and the same
    // "--matrix-scale". If both files are given, one factor therefore applies to both tables.
    settings.baseScores = readMatrix(baseMatrixFile, matrixScale, why);
    if (settings.baseScores.empty()) return usage(why);
  }
  // Only the first LLCS characters of `s.lcs` are the backbone; a length of 0 gives an empty one.
  const std::string backbone = s.lcs.substr(0, static_cast<std::size_t>(s.LLCS));
  profile::RefineStats refined;
  const std::vector<std::string> rows =
      profile::anchoredAlignment(sequences, backbone, settings, &refined);
  std::cerr << "refinement: " << refined.rounds << " rounds, " << refined.visited
            << " splits aligned, " << refined.accepted << " kept, " << refined.cells << " cells\n";

  // Opening the file truncates it, so this waits until the alignment exists: an early exit for a
  // bad option or input leaves an earlier output file untouched.
  std::ofstream file(out);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Names can carry trailing spaces and the ">" of their header line. Both are removed, so
    // ">seq1   " becomes "seq1" and the single ">" written below is not doubled. Each row is then
    // written on one line, without wrapping.
    std::string name = s.seqnam[i];
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty() && name[0] == '>') name.erase(0, 1);
    file << '>' << name << '\n' << rows[i] << '\n';
  }
  // Closing before the test flushes the buffered text, so a write that fails only at this point,
  // for instance on a full disk, still sets the error state. The same test also catches a file
  // that could not be opened, since writes to it do nothing.
  file.close();
  if (!file) {
    std::cerr << "zorvi_start: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}
