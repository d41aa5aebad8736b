#include "run/mpi_exchange.h"

#include "run/mpi_library.h"

namespace zorvi {

namespace {
constexpr int kTag = 1;
}

void MpiExchange::sendFitness(const float fitness[4]) {
  for (int k = 0; k < 4; ++k) {
    mpi().send(&fitness[k], 1, MPI_FLOAT, 0, kTag, MPI_COMM_WORLD);
  }
}

void MpiExchange::receiveFitness(int from, float fitness[4]) {
  for (int k = 0; k < 4; ++k) {
    mpi().recv(&fitness[k], 1, MPI_FLOAT, from, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  }
}

void MpiExchange::sendInt(int to, int value) {
  mpi().send(&value, 1, MPI_INT, to, kTag, MPI_COMM_WORLD);
}

int MpiExchange::receiveInt() {
  int value = 0;
  mpi().recv(&value, 1, MPI_INT, 0, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return value;
}

}  // namespace zorvi
