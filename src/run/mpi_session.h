#pragma once
// The MPI session of this process: started only when a launcher started the process; alone,
// the process is rank 0 of 1 and MPI is never touched.

#include <string>

namespace zorvi {

// Starts MPI when a launcher started this process. Returns 0 (MPI_SUCCESS), or what MPI_Init
// returned when it failed.
int startSession(int* argc, char*** argv);

// This process's rank and the number of ranks: 0 and 1 without MPI.
int sessionRank();
int sessionSize();

// The threads this rank may run: the cores the process may run on, divided among the ranks of
// this node; all of them without MPI. At least 1.
int sessionThreads();

// Hands what rank 0 holds to every other rank, for input only rank 0 can read (a launcher
// gives standard input to rank 0 alone). Rank 0 sends `ok` and, when true, `bytes`; every other
// rank receives them in place of its own. Returns `ok` as rank 0 gave it. Alone it only returns
// `ok`.
bool shareFromRankZero(bool ok, std::string& bytes);

// Shuts MPI down when it was started.
void finishSession();

// Ends the run with `status`: MPI_Abort on MPI_COMM_WORLD when MPI was started (or its start
// was tried and failed), otherwise (alone, or the MPI library could not be loaded) the process
// exits with the status. Returns only if
// MPI_Abort does.
void abortRun(int status);

}  // namespace zorvi
