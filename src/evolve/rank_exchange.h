#pragma once
// What the generation loop says to the other ranks. All messages travel between rank 0 and one
// other rank; the MPI form lives with the run driver, tests use an in-process fake.

#include <cstdint>
#include <vector>

#include "evolve/candidate_choice.h"

namespace zorvi {

class RankExchange {
 public:
  virtual ~RankExchange() = default;
  // A rank other than 0 sends its F1 to F4 to rank 0, one value a message.
  virtual void sendFitness(const float fitness[4]) = 0;
  // Rank 0 receives the four values of rank `from`.
  virtual void receiveFitness(int from, float fitness[4]) = 0;
  // Rank 0 sends one int (the stop flag, or the best rank) to rank `to`.
  virtual void sendInt(int to, int value) = 0;
  // A rank other than 0 receives one int from rank 0.
  virtual int receiveInt() = 0;

  // The accurate mode's final choice, after the closing phase. A rank other than 0 sends the
  // summary of its candidate to rank 0, which receives them rank by rank.
  virtual void sendCandidate(const CandidateSummary& candidate) = 0;
  virtual CandidateSummary receiveCandidate(int from) = 0;
  // Once rank 0 has sent the chosen rank to every rank: the support of the chosen candidate's
  // columns, from rank 0 to the chosen rank when that is not rank 0 itself.
  virtual void sendSupport(int to, const std::vector<std::int32_t>& support) = 0;
  virtual std::vector<std::int32_t> receiveSupport() = 0;
};

}  // namespace zorvi
