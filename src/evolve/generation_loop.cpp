// The generation loop across ranks: every rank evolves its own alignment, rank 0 keeps the best
// fitness quadruple of each generation and decides for all when to stop.

#include <algorithm>
#include <array>
#include <optional>

#include "align/live_gaps.h"
#include "align/substitution.h"
#include "evolve/candidate_choice.h"
#include "evolve/candidate_consensus.h"
#include "evolve/evolution.h"
#include "report/confidence_file.h"
#include "report/confidence_format.h"
#include "run/console.h"
#include "run/run_state.h"

namespace zorvi {

namespace {

using Quadruple = std::array<float, 4>;

// A rank takes the best place only when it is strictly greater in all four values.
bool beatsInAll(const Quadruple& candidate, const Quadruple& best) {
  for (int k = 0; k < 4; ++k) {
    if (!(candidate[k] > best[k])) return false;
  }
  return true;
}

// One fitness exchange; returns the stop flag. `previous` is the best quadruple of the previous
// generation, unset before the first, so the stop rule cannot fire in generation 1.
int exchangeFitness(RankExchange& exchange, std::optional<Quadruple>& previous) {
  RunState& s = state();
  if (s.p <= 1) {
    // Alone, only the sum-of-pairs and row-0 scores decide.
    s.bestFit3 = s.F3;
    s.bestFit4 = s.F4;
    if (previous && s.bestFit3 == (*previous)[2] && s.bestFit4 == (*previous)[3]) return 1;
    if (!previous) previous = Quadruple{0, 0, 0, 0};
    (*previous)[2] = s.bestFit3;
    (*previous)[3] = s.bestFit4;
    return 0;
  }
  if (s.my_id != 0) {
    const float mine[4] = {s.F1, s.F2, s.F3, s.F4};
    exchange.sendFitness(mine);
    return exchange.receiveInt();
  }
  Quadruple best = {s.F1, s.F2, s.F3, s.F4};
  s.bestChromo = 0;
  for (int rank = 1; rank < s.p; ++rank) {
    Quadruple received{};
    exchange.receiveFitness(rank, received.data());
    if (beatsInAll(received, best)) {
      best = received;
      s.bestChromo = rank;
    }
  }
  s.bestFit1 = best[0];
  s.bestFit2 = best[1];
  s.bestFit3 = best[2];
  s.bestFit4 = best[3];
  int stop = 0;
  if (previous && best == *previous) {
    stop = 1;
  } else {
    previous = best;
  }
  for (int rank = 1; rank < s.p; ++rank) exchange.sendInt(rank, stop);
  return stop;
}

// The report, then the confidence of its columns beside it. A driver that takes the alignment
// itself (deliverResult) writes no report, and so no companion of one either.
RunEnd reportWithSupport(Population& pop, int generation, const std::vector<std::int32_t>& support,
                         int candidates) {
  const RunEnd end = deliverAlignment(pop, generation);
  const RunState& s = state();
  if (end != RunEnd::kReported || s.deliverResult) return end;
  const std::string name = confidence::companionName(s.file_msa);
  switch (writeConfidence(s.file_msa, s.file_seq, candidates, support)) {
    case ConfidenceWrite::kWritten: return RunEnd::kReported;
    case ConfidenceWrite::kWouldReplaceInput:
      say("CONFIDENCE FILE WOULD REPLACE THE INPUT FILE: " + name);
      return RunEnd::kReportFailed;
    case ConfidenceWrite::kReportUnreadable:
    case ConfidenceWrite::kNotWritten: break;
  }
  say("ERROR WRITING CONFIDENCE FILE !!!" + name);
  return RunEnd::kReportFailed;
}

// Rank 0's consensus of the candidates (candidate_consensus.h), where it is cheap enough and
// is taken among them (lastIsChosen): it replaces rank 0's alignment and is scored like any other, and it
// then stands last in `candidates`. Otherwise nothing changes. Returns whether it was taken.
bool takeConsensus(Population& pop, int generation, std::vector<CandidateSummary>& candidates) {
  RunState& s = state();
  const auto total = static_cast<std::size_t>(s.TOTAL);
  // Every rank holds the same residues, so rank 0's rows spell them all.
  std::vector<std::string> letters(total);
  for (std::size_t r = 0; r < total; ++r) {
    letters[r].reserve(s.aChromo[r].size());
    for (const char c : s.aChromo[r]) {
      if (c != '-') letters[r].push_back(c);
    }
  }
  std::optional<Consensus> consensus =
      betterConsensus(candidates, letters, detectAlphabet(s.seq), s.threads);
  if (!consensus) return false;
  std::vector<std::string>& rows = consensus->rows;
  s.max_MSA = rows.empty() ? 0 : static_cast<std::int64_t>(rows[0].size());
  for (std::size_t r = 0; r < total; ++r) s.aChromo[r] = std::move(rows[r]);
  s.aChromo[total].clear();
  pop.evaluatePopulation(generation);
  candidates.push_back(std::move(consensus->summary));
  return true;
}

// The accurate mode's final choice with several ranks: every rank sends rank 0 the summary of
// its candidate, rank 0 chooses by weighted sum-of-pairs and agreement (candidate_choice.h), or
// takes the candidates' consensus when that is taken among them, and tells every rank; the chosen rank
// (rank 0 for the consensus) writes the report and the support of its columns, the consensus
// counted among the candidates.
RunEnd chooseAndReport(Population& pop, int generation, RankExchange& exchange) {
  RunState& s = state();
  CandidateSummary mine = summarize(s.aChromo, s.TOTAL, sampledRows(s.seqlen, kSampleResidues));
  const Alphabet alphabet = detectAlphabet(s.seq);
  mine.objective =
      pairObjective(s.aChromo, objectivePairs(s.TOTAL, kObjectivePairs),
                    SubstitutionMatrix::forAlphabet(alphabet), objectiveGaps(alphabet));
  if (s.my_id != 0) {
    exchange.sendCandidate(mine);
    s.bestChromo = exchange.receiveInt();
    if (s.bestChromo != s.my_id) return RunEnd::kReported;
    return reportWithSupport(pop, generation, exchange.receiveSupport(), s.p);
  }
  std::vector<CandidateSummary> candidates;
  candidates.reserve(static_cast<std::size_t>(s.p));
  candidates.push_back(std::move(mine));
  for (int rank = 1; rank < s.p; ++rank) candidates.push_back(exchange.receiveCandidate(rank));
  s.bestChromo = chooseCandidate(candidates);
  const bool mixed = takeConsensus(pop, generation, candidates);
  if (mixed) s.bestChromo = 0;
  const std::vector<std::int32_t> support = columnSupport(candidates, mixed ? s.p : s.bestChromo);
  const int held = static_cast<int>(candidates.size());
  candidates.clear();
  for (int rank = 1; rank < s.p; ++rank) exchange.sendInt(rank, s.bestChromo);
  if (s.bestChromo != 0) {
    exchange.sendSupport(s.bestChromo, support);
    return RunEnd::kReported;
  }
  return reportWithSupport(pop, generation, support, held);
}

}  // namespace

RunEnd deliverAlignment(Population& pop, int generation) {
  const RunState& s = state();
  const bool delivered =
      s.deliverResult ? s.deliverResult() : pop.displayPopulationF("Resulting MSA", generation);
  return delivered ? RunEnd::kReported : RunEnd::kReportFailed;
}

bool accurateKeepsStart() {
  const RunState& s = state();
  if (!s.accurate) return false;
  if (s.TOTAL >= kAccurateKeptStartRows) return true;
  std::size_t letters = 0;
  std::size_t dna = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(s.TOTAL, 0)) && i < s.seq.size();
       ++i) {
    for (const char ch : s.seq[i]) {
      if (ch == '-') continue;
      ++letters;
      dna += isDnaLetter(ch);
    }
  }
  return alphabetOf(letters, dna) == Alphabet::kProtein;
}

RunEnd GAp(int generationLimit, RankExchange& exchange) {
  RunState& s = state();
  reportProgress("initial alignment");
  // A large family keeps its start (below) and, on one rank writing its own report, nothing
  // but the scoring and the report reads the rows: they stay compact.
  const bool compact = s.accurate && s.TOTAL >= kAccurateKeptStartRows && s.p <= 1 &&
                       !s.deliverResult;
  Population pop = s.accurate ? Population(Population::Accurate{compact}) : Population(1);
  int generation = 0;
  pop.evaluatePopulation(generation);

  // An empty sequence leaves nothing to improve; every rank sees the same lengths, so all of
  // them end here together and no rank waits for a message that never comes.
  if (std::find(s.seqlen.begin(), s.seqlen.end(), 0) != s.seqlen.end()) {
    return s.my_id == 0 ? deliverAlignment(pop, generation) : RunEnd::kReported;
  }

  std::optional<Quadruple> previous;
  int stop = 0;
  // Every rank holds the same members, so all of them take the same path here.
  const bool operate = !accurateKeepsStart();
  {
    // One gap tally for every operator call of the run: between the calls only evaluations and
    // the fitness exchange run, and neither writes an alignment row.
    const LiveGaps live;
    do {
      reportProgress("generations", generation, generationLimit);
      ++generation;
      if (operate) generationBody(pop, generation);
      stop = exchangeFitness(exchange, previous);
    } while (stop != 1 && generation != generationLimit);
    reportProgress("closing phase");
    if (operate) closingPhase(pop, generation);
  }

  if (s.p > 1 && s.accurate) return chooseAndReport(pop, generation, exchange);
  if (s.p > 1) {
    if (s.my_id == 0) {
      for (int rank = 1; rank < s.p; ++rank) exchange.sendInt(rank, s.bestChromo);
    } else {
      s.bestChromo = exchange.receiveInt();
    }
  }
  return s.my_id == s.bestChromo ? deliverAlignment(pop, generation) : RunEnd::kReported;
}

}  // namespace zorvi
