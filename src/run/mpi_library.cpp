/*
 * Opens the MPI library at run time and fills one process-wide table of function pointers, which
 * mpi() hands out unchecked. Until loadMpi() has succeeded, entries may be null.
 */
#include "run/mpi_library.h"

#include <dlfcn.h>

namespace zorvi {

namespace {

MpiFunctions functions{};

template <class F>
bool find(F& slot, const char* name) {
  slot = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
  return slot != nullptr;
}

bool loadOnce() {
  // Global, so that the libraries MPI opens itself (its transport's plugins) see its symbols.
  if (dlopen(ZORVI_MPI_LIBRARY, RTLD_NOW | RTLD_GLOBAL) == nullptr) return false;
  MpiFunctions& f = functions;
  // The chain stops at the first name not found, which leaves the later slots null.
  return find(f.init, "MPI_Init") && find(f.finalize, "MPI_Finalize") &&
         find(f.abort, "MPI_Abort") && find(f.commRank, "MPI_Comm_rank") &&
         find(f.commSize, "MPI_Comm_size") && find(f.commSplitType, "MPI_Comm_split_type") &&
         find(f.commFree, "MPI_Comm_free") && find(f.send, "MPI_Send") && find(f.recv, "MPI_Recv");
}

}  // namespace

const MpiFunctions* loadMpi() {
  // The first result is kept, a failure too: later calls do not try again.
  static const bool ok = loadOnce();
  return ok ? &functions : nullptr;
}

const MpiFunctions& mpi() { return functions; }

}  // namespace zorvi
