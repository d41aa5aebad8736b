#pragma once
// The MPI library, loaded only when a launcher started this process. Linked at build time, it
// would be loaded into every process, the ones that run alone too, and with it the transport
// libraries it depends on, whose start-up code runs as they load (a few milliseconds, most of a
// small run). So the few MPI functions this program calls are looked up when the session starts.

#include <mpi.h>

namespace zorvi {

struct MpiFunctions {
  int (*init)(int*, char***);
  int (*finalize)();
  int (*abort)(MPI_Comm, int);
  int (*commRank)(MPI_Comm, int*);
  int (*commSize)(MPI_Comm, int*);
  int (*commSplitType)(MPI_Comm, int, int, MPI_Info, MPI_Comm*);
  int (*commFree)(MPI_Comm*);
  int (*send)(const void*, int, MPI_Datatype, int, int, MPI_Comm);
  int (*recv)(void*, int, MPI_Datatype, int, int, MPI_Comm, MPI_Status*);
};

// Loads the MPI library this program was built against and looks its functions up, once.
// Returns null when the library or one of its functions cannot be found. The functions are
// found as the dynamic linker finds linked ones, so a preloaded library that defines one of
// them (a profiler, a tracer) still stands in front of MPI's own.
const MpiFunctions* loadMpi();

// The functions that loadMpi() found; to be called only after it succeeded.
const MpiFunctions& mpi();

}  // namespace zorvi
