#!/usr/bin/env bash
# Cross-builds the libraries and their unit tests for aarch64 with Debian's cross compiler and
# runs the tests under qemu-user: the build for processors without the x86-64 vector kernels.
#
# Left out, as they need MPI's headers for aarch64: the driver and zorvi itself, and so the
# tests that run them (tests/run, tests/e2e, the export script tests, the package tests).
# GoogleTest is built for aarch64 from Debian's sources (/usr/src/googletest).
#
#   scripts/cross_aarch64.sh [BUILD_DIR]     (default: build-aarch64 in the repository)
#
# As root it installs the cross compiler and qemu-user when they are missing; where they cannot
# be had it says so and exits 0 without building.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-aarch64}
jobs=${ZORVI_CROSS_JOBS:-$(nproc)}

need=()
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
if ! command -v qemu-aarch64 >/dev/null && ! command -v qemu-aarch64-static >/dev/null; then
  need+=(qemu-user)
fi
[ -d /usr/src/googletest ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null; then
      apt-get update -q >/dev/null || true
      apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null || true
    fi
  fi
fi
qemu=$(command -v qemu-aarch64 || command -v qemu-aarch64-static || true)
if ! command -v aarch64-linux-gnu-g++ >/dev/null || [ -z "$qemu" ] || [ ! -d /usr/src/googletest ]; then
  echo "cross_aarch64: skipped: needs g++-aarch64-linux-gnu, qemu-user and googletest" \
    "(apt-get install ${need[*]})"
  exit 0
fi

mkdir -p "$build"
toolchain=$build/aarch64.cmake
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu $build/gtest)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR $qemu;-L;/usr/aarch64-linux-gnu)
EOF

echo "== GoogleTest for aarch64 =="
cmake -S /usr/src/googletest -B "$build/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$build/gtest" -DBUILD_GMOCK=OFF >/dev/null
cmake --build "$build/gtest-build" -j "$jobs" >/dev/null
cmake --install "$build/gtest-build" >/dev/null

echo "== zorvi's libraries and unit tests for aarch64 =="
cmake -S "$root" -B "$build/zorvi" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DZORVI_PROGRAMS=OFF -DZORVI_TESTS=ON -DZORVI_WERROR=ON -DZORVI_BENCH=OFF -DZORVI_FUZZ=OFF \
  -DZORVI_SANITIZE=OFF -DZORVI_THREAD_SANITIZE=OFF -DGTest_DIR="$build/gtest/lib/cmake/GTest" \
  >/dev/null
cmake --build "$build/zorvi" -j "$jobs"
# Every test binary is an aarch64 executable: ctest runs it under qemu.
if command -v file >/dev/null; then
  file "$build/zorvi/tests/lcs/zorvi_lcs_tests" | grep -q aarch64
fi
ctest --test-dir "$build/zorvi" -j "$jobs" --output-on-failure --timeout 600 --no-tests=error
