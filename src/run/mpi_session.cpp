#include "run/mpi_session.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "run/console.h"
#include "run/launcher.h"
#include "run/mpi_library.h"

namespace zorvi {

namespace {

// kUnloaded: a launcher started the process, but the MPI library could not be loaded.
enum class Session { kAlone, kStarted, kFailed, kUnloaded };
Session session = Session::kAlone;

// The cores this process may run on; the hardware count when the affinity cannot be read.
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace

int startSession(int* argc, char*** argv) {
  if (!startedByLauncher()) {
    session = Session::kAlone;
    return MPI_SUCCESS;
  }
  const MpiFunctions* const functions = loadMpi();
  if (functions == nullptr) {
    session = Session::kUnloaded;
    return MPI_ERR_OTHER;
  }
  // MPI's start-up discovers the node's topology with hwloc, its PCI devices included, which on a
  // virtual machine costs some 40 ms a rank (every configuration read traps to the host). The
  // devices only help to place heavy traffic near a network card; the ranks exchange a few
  // numbers a generation. A choice of components the user made stands.
  setenv("HWLOC_COMPONENTS", "-linuxio", 0);
  const int started = functions->init(argc, argv);
  session = started == MPI_SUCCESS ? Session::kStarted : Session::kFailed;
  return started;
}

int sessionRank() {
  int rank = 0;
  if (session == Session::kStarted) mpi().commRank(MPI_COMM_WORLD, &rank);
  return rank;
}

int sessionSize() {
  int size = 1;
  if (session == Session::kStarted) mpi().commSize(MPI_COMM_WORLD, &size);
  return size;
}

int sessionThreads() {
  const int cores = usableCores();
  if (session != Session::kStarted) return cores;
  // Ranks of one node usually share its cores; each takes its part of them.
  MPI_Comm node = MPI_COMM_NULL;
  int onNode = 1;
  if (mpi().commSplitType(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node) ==
          MPI_SUCCESS &&
      node != MPI_COMM_NULL) {
    mpi().commSize(node, &onNode);
    mpi().commFree(&node);
  }
  return std::max(1, cores / std::max(1, onNode));
}

bool shareFromRankZero(bool ok, std::string& bytes) {
  if (session != Session::kStarted) return ok;
  // A tag of its own, so that these messages can never be taken for the generation loop's.
  constexpr int kShareTag = 2;
  constexpr std::size_t kPiece = std::size_t{1} << 30;  // a message's count is an int
  const int size = sessionSize();
  if (sessionRank() == 0) {
    int flag = ok ? 1 : 0;
    unsigned long long length = bytes.size();
    for (int rank = 1; rank < size; ++rank) {
      mpi().send(&flag, 1, MPI_INT, rank, kShareTag, MPI_COMM_WORLD);
      if (!ok) continue;
      mpi().send(&length, 1, MPI_UNSIGNED_LONG_LONG, rank, kShareTag, MPI_COMM_WORLD);
      for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const int count = static_cast<int>(std::min(kPiece, bytes.size() - at));
        mpi().send(bytes.data() + at, count, MPI_CHAR, rank, kShareTag, MPI_COMM_WORLD);
      }
    }
    return ok;
  }
  int flag = 0;
  mpi().recv(&flag, 1, MPI_INT, 0, kShareTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  if (flag == 0) return false;
  unsigned long long length = 0;
  mpi().recv(&length, 1, MPI_UNSIGNED_LONG_LONG, 0, kShareTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  bytes.assign(static_cast<std::size_t>(length), '\0');
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const int count = static_cast<int>(std::min(kPiece, bytes.size() - at));
    mpi().recv(bytes.data() + at, count, MPI_CHAR, 0, kShareTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  }
  return true;
}

void finishSession() {
  if (session == Session::kStarted) mpi().finalize();
}

void abortRun(int status) {
  if (session == Session::kAlone || session == Session::kUnloaded) std::exit(status);
  // The launcher must have read what this rank printed before MPI_Abort ends every rank.
  awaitOutputRead();
  mpi().abort(MPI_COMM_WORLD, status);
}

}  // namespace zorvi
