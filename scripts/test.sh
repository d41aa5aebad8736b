#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: an optimised build, and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; then the tests of the threaded stages in a
# build with ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

echo "== optimised build =="
run_suite "$root/build" -DCMAKE_BUILD_TYPE=Release -DZORVI_BENCH=ON
echo "== sanitizer build (address, undefined) =="
run_suite "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVI_SANITIZE=ON
echo "== thread sanitizer build (the threaded stages) =="
# The stages that run on several threads: the thread pool, the LCS passes, the evaluation and the
# accurate start. MPI stays out: its own shared-memory transport is not instrumented.
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVI_THREAD_SANITIZE=ON >/dev/null
cmake --build "$tsan" -j "$jobs"
if ! "$tsan/tests/run/zorvi_thread_pool_tests" --gtest_list_tests >/dev/null 2>&1; then
  # Some kernels lay out memory where ThreadSanitizer cannot run at all; say so rather than fail.
  echo "ThreadSanitizer cannot start on this kernel; the thread sanitizer suite is skipped"
else
  ctest --test-dir "$tsan" -j "$jobs" --output-on-failure --timeout 600 \
    -R 'ThreadPool|Progressive|GroupLcs|PairwiseLcs|ColumnFill|LcsStageRun|Scoring|AccurateStart|KmerDistance|GuideTree|ProfileDp'
fi
