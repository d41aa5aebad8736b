// Fails unless the launcher started exactly the expected number of ranks in one world.
#include <mpi.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int size = 0;
  int rank = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  const int expected = argc > 1 ? std::atoi(argv[1]) : 0;
  if (rank == 0) std::printf("ranks: %d, expected: %d\n", size, expected);
  MPI_Finalize();
  return size == expected ? 0 : 1;
}
