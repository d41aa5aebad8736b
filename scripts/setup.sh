#!/usr/bin/env bash
# Installs what building and testing Zorvi needs, from Debian's packages. As root it installs
# what is missing; otherwise it prints the command to run.
set -euo pipefail

packages=(cmake make g++ mpich libmpich-dev libgtest-dev googletest libbenchmark-dev
  # clang and its runtime libraries build the fuzzers (scripts/fuzz.sh)
  clang libclang-rt-14-dev
  # the zorvi-export tests: readers written elsewhere, and a browser for the page
  python3-biopython python3-pil hmmer chromium
  # zorvi-align reads gzip-compressed input
  zlib1g-dev)
# The accuracy harness (bench/run_accuracy.sh) installs its own references and peers.
# The page's names, ruler and marks in the browser tests are text: a font must be there.
packages+=(fonts-dejavu-core)
missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
# Another MPI's compiler wrapper or launcher next to MPICH's makes every rank believe it is alone.
if dpkg-query -W -f='${Status}' libopenmpi-dev 2>/dev/null | grep -q "install ok installed"; then
  echo "warning: Open MPI's development files are installed beside MPICH; make sure mpicxx and mpiexec both belong to MPICH (update-alternatives --config mpi / mpirun)" >&2
fi
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}"
  echo "Install them with: sudo apt-get install --no-install-recommends ${missing[*]}"
  exit 1
fi
