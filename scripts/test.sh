#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: an optimised build, and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; then the tests of the threaded stages in a
# build with ThreadSanitizer.
#
# Every option a build relies on is passed on each run: a folder configured before (build/ by
# scripts/example.sh, without the tests) keeps its cached options otherwise. Warnings are
# errors here. A suite that finds no test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

# configure DIR [OPTION...]: the tests on, warnings as errors, no other build's instruments.
configure() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -DZORVI_TESTS=ON -DZORVI_WERROR=ON -DZORVI_FUZZ=OFF \
    -DZORVI_SANITIZE=OFF -DZORVI_THREAD_SANITIZE=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# run_ctest DIR [CTEST OPTION...]
run_ctest() {
  local dir=$1
  shift
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 --no-tests=error "$@"
}

echo "== optimised build =="
configure "$root/build" -DCMAKE_BUILD_TYPE=Release -DZORVI_BENCH=ON
run_ctest "$root/build"
echo "== sanitizer build (address, undefined) =="
configure "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVI_SANITIZE=ON
run_ctest "$root/build-sanitize"
echo "== thread sanitizer build (the threaded stages) =="
# The stages that run on several threads: the thread pool, the LCS passes, the evaluation and the
# accurate start. MPI stays out: its own shared-memory transport is not instrumented.
tsan="$root/build-tsan"
configure "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVI_THREAD_SANITIZE=ON
if ! "$tsan/tests/run/zorvi_thread_pool_tests" --gtest_list_tests >/dev/null 2>&1; then
  # Some kernels lay out memory where ThreadSanitizer cannot run at all; say so rather than fail.
  echo "ThreadSanitizer cannot start on this kernel; the thread sanitizer suite is skipped"
else
  run_ctest "$tsan" \
    -R 'ThreadPool|Progressive|GroupLcs|PairwiseLcs|ColumnFill|LcsStageRun|Scoring|AccurateStart|KmerDistance|GuideTree|ProfileDp|Refinement'
fi
