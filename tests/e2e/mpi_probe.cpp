// A library preloaded into zorvi by the end-to-end tests: it records every call of MPI_Init and
// MPI_Send, one line each, in the file named by ZORVI_MPI_PROBE, and forwards the call to MPI.
// It lets a test see whether a run started MPI and used the rank exchange.

#include <dlfcn.h>
#include <mpi.h>

#include <cstdio>
#include <cstdlib>

namespace {

void record(const char* what) {
  const char* path = std::getenv("ZORVI_MPI_PROBE");
  if (path == nullptr) return;
  if (FILE* out = std::fopen(path, "a")) {
    std::fprintf(out, "%s\n", what);
    std::fclose(out);
  }
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int MPI_Init(int* argc, char*** argv) {
  record("init");
  static const auto real = next<int (*)(int*, char***)>("MPI_Init");
  return real(argc, argv);
}

extern "C" int MPI_Send(const void* buffer, int count, MPI_Datatype type, int to, int tag,
                        MPI_Comm comm) {
  record("send");
  static const auto real =
      next<int (*)(const void*, int, MPI_Datatype, int, int, MPI_Comm)>("MPI_Send");
  return real(buffer, count, type, to, tag, comm);
}
