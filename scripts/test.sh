#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: an optimised build, and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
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
