// The rank exchange over MPI, run under the launcher with 2 ranks: the four fitness values go
// one a message, tag 1, in the order F1, F2, F3, F4, and arrive in that order; the ints arrive
// as sent, and so do the candidate summaries and the column support of the accurate mode's
// final choice. Distinct values make a swapped or repeated message show. Exit status 0 when all
// holds on both ranks.

#include <mpi.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "run/mpi_exchange.h"
#include "run/mpi_library.h"

namespace {

constexpr int kTag = 1;
const float kSent[4] = {11.5f, -22.25f, 33.0f, 44.75f};

bool sameValues(const float got[4], const char* what) {
  bool same = true;
  for (int k = 0; k < 4; ++k) same = same && got[k] == kSent[k];
  if (!same) {
    std::printf("%s: got %g %g %g %g, want %g %g %g %g\n", what, got[0], got[1], got[2], got[3],
                kSent[0], kSent[1], kSent[2], kSent[3]);
  }
  return same;
}

// Distinct values, fingerprints using all 64 bits.
zorvi::CandidateSummary candidate() {
  zorvi::CandidateSummary c;
  c.objective = -12345.625;
  for (std::int32_t k = 0; k < 1000; ++k) c.columns.push_back(k * 7 - 3);
  for (std::uint64_t k = 1; k <= 300; ++k) c.fingerprints.push_back(k * 0x9e3779b97f4a7c15ull);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0;
  int size = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  zorvi::MpiExchange exchange;
  // The exchange calls MPI through the functions the session looks up; here MPI is linked too.
  bool ok = size == 2 && zorvi::loadMpi() != nullptr;
  if (rank == 1) {
    // Through the exchange, then four plain messages for the exchange to receive.
    exchange.sendFitness(kSent);
    for (const float& value : kSent) {
      MPI_Send(&value, 1, MPI_FLOAT, 0, kTag, MPI_COMM_WORLD);
    }
    ok = exchange.receiveInt() == 7 && exchange.receiveInt() == -3 && ok;
    // The candidate summaries, after the ints: a summary with arrays and an empty one.
    exchange.sendCandidate(candidate());
    exchange.sendCandidate(zorvi::CandidateSummary{});
    ok = exchange.receiveSupport() == std::vector<std::int32_t>{3, 1, 2} && ok;
  } else if (rank == 0) {
    // The wire form: four single floats with tag 1, in order.
    float got[4] = {0, 0, 0, 0};
    for (float& value : got) {
      MPI_Recv(&value, 1, MPI_FLOAT, 1, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    }
    ok = sameValues(got, "sent by the exchange") && ok;
    float received[4] = {0, 0, 0, 0};
    exchange.receiveFitness(1, received);
    ok = sameValues(received, "received by the exchange") && ok;
    exchange.sendInt(1, 7);
    exchange.sendInt(1, -3);
    const zorvi::CandidateSummary full = exchange.receiveCandidate(1);
    const zorvi::CandidateSummary empty = exchange.receiveCandidate(1);
    const bool same = full.columns == candidate().columns &&
                      full.fingerprints == candidate().fingerprints &&
                      full.objective == candidate().objective && empty.columns.empty() &&
                      empty.fingerprints.empty();
    if (!same) std::printf("candidate summaries differ after the exchange\n");
    ok = same && ok;
    exchange.sendSupport(1, {3, 1, 2});
  }
  int mine = ok ? 1 : 0;
  int all = 0;
  MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  MPI_Finalize();
  return all == 1 ? 0 : 1;
}
