// A process that no launcher started is alone by definition and can run as rank 0 of 1 without
// starting MPI, which saves MPI's transport and topology start-up on every small run. A process
// that a launcher did start must never take itself for alone: it would write its own report
// beside the others. So every family of variables that a launcher, a process manager or a
// batch system is known to set counts, and an unknown case falls on the side of starting MPI.

#include "run/launcher.h"

#include <array>

extern char** environ;

namespace zorvi {

namespace {

// Name prefixes: MPICH's Hydra and other PMI-1/PMI-2 process managers (PMI_RANK, PMI_SIZE,
// PMI_FD, PMI_PORT, PMI_ID, PMI2_...), PMIx (PMIX_...), Open MPI and its runtimes (OMPI_,
// ORTE_, PRTE_, OPAL_), Hydra's own (HYDI_, HYDRA_, MPI_LOCALRANKID, MPI_LOCALNRANKS), MPICH's
// settings (MPICH_, MPIR_CVAR_), Slurm (SLURM_PROCID, SLURM_STEP_ID, SLURM_JOB_ID, ...),
// MVAPICH (MV2_), Intel MPI (I_MPI_), other mpirun and Cray launchers (MPIRUN_, PALS_, ALPS_,
// CRAY_), Flux, IBM's jsrun (JSM_), LSF (LSB_), PBS (PBS_) and LAM (LAMRANK).
constexpr std::array<std::string_view, 26> kPrefixes = {
    "PMI_",      "PMI2_",  "PMIX_", "OMPI_",  "ORTE_", "PRTE_", "OPAL_",  "HYDI_",   "HYDRA_",
    "MPI_LOCAL", "MPICH_", "MPIR_", "SLURM_", "MV2_",  "MVP_",  "I_MPI_", "MPIRUN_", "MPIEXEC_",
    "PALS_",     "ALPS_",  "CRAY_", "FLUX_",  "JSM_",  "LSB_",  "PBS_",   "LAMRANK"};

std::string_view nameOf(std::string_view entry) {
  const std::size_t equals = entry.find('=');
  return equals == std::string_view::npos ? entry : entry.substr(0, equals);
}

}  // namespace

bool launcherEnvironment(const std::vector<std::string_view>& entries) {
  for (std::string_view entry : entries) {
    const std::string_view name = nameOf(entry);
    for (std::string_view prefix : kPrefixes) {
      if (name.starts_with(prefix)) return true;
    }
  }
  return false;
}

bool startedByLauncher() {
  std::vector<std::string_view> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return launcherEnvironment(entries);
}

}  // namespace zorvi
