#pragma once
// The rank exchange over MPI: blocking point-to-point messages on MPI_COMM_WORLD with tag 1.

#include "evolve/rank_exchange.h"

namespace zorvi {

class MpiExchange final : public RankExchange {
 public:
  void sendFitness(const float fitness[4]) override;
  void receiveFitness(int from, float fitness[4]) override;
  void sendInt(int to, int value) override;
  int receiveInt() override;
  void sendCandidate(const CandidateSummary& candidate) override;
  CandidateSummary receiveCandidate(int from) override;
  void sendSupport(int to, const std::vector<std::int32_t>& support) override;
  std::vector<std::int32_t> receiveSupport() override;
};

}  // namespace zorvi
