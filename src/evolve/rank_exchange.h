#pragma once
// What the generation loop says to the other ranks. All messages travel between rank 0 and one
// other rank; the MPI form lives with the run driver, tests use an in-process fake.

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
};

}  // namespace zorvi
