// Which environments count as started by a launcher.

#include "run/launcher.h"

#include <gtest/gtest.h>

namespace zorvi {
namespace {

// Each entry sits between two ordinary variables, so the check has to look past the first element
// to find it. The last entry, PMI_RANK, has no equals sign or value and must count all the same.
TEST(Launcher, EveryKnownLauncherFamilyCounts) {
  for (const char* entry : {"PMI_RANK=0",
                            "PMI_SIZE=4",
                            "PMI_FD=6",
                            "PMI_PORT=host:1234",
                            "PMI_ID=2",
                            "PMI2_RANK=1",
                            "MPI_LOCALRANKID=0",
                            "MPI_LOCALNRANKS=2",
                            "HYDI_CONTROL_FD=7",
                            "HYDRA_PROXY=1",
                            "OMPI_COMM_WORLD_RANK=0",
                            "PMIX_RANK=0",
                            "PMIX_NAMESPACE=x",
                            "SLURM_PROCID=0",
                            "SLURM_STEP_ID=0",
                            "SLURM_JOB_ID=9",
                            "SLURM_NODELIST=n1",
                            "MV2_COMM_WORLD_RANK=0",
                            "I_MPI_HYDRA_TOPOLIB=x",
                            "MPIRUN_RANK=0",
                            "PALS_RANKID=0",
                            "ALPS_APP_PE=0",
                            "MPIR_CVAR_CH3_INTERFACE_HOSTNAME=vm",
                            "PMI_RANK"}) {
    EXPECT_TRUE(launcherEnvironment({"HOME=/root", entry, "PATH=/bin"})) << entry;
  }
}

// An empty list must give false. PMI=1 and OMPI=1 show that the letters alone are not enough: the
// accepted names, such as PMI_RANK, carry an underscore straight after them. All the entries share
// one call, so a single wrong match fails the test, but the failure does not say which entry
// caused it.
TEST(Launcher, AnOrdinaryEnvironmentDoesNotCount) {
  EXPECT_FALSE(launcherEnvironment({}));
  // Names that merely contain a launcher's prefix, or hold it in their value, do not count.
  EXPECT_FALSE(
      launcherEnvironment({"HOME=/root", "PATH=/usr/bin", "LANG=C", "TERM=xterm", "MY_PMI_RANK=0",
                           "XSLURM_ID=1", "NOTE=PMI_RANK=0", "PMI=1", "OMPI=1"}));
}

}  // namespace
}  // namespace zorvi
