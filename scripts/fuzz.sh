#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for SECONDS seconds (default 60), starting from its seed corpus in fuzz/corpus/.
# Fails on any crash, leak, sanitizer report or input that runs longer than 10 seconds; the
# input that did it is kept in build-fuzz/artifacts/.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$root/build-fuzz

CXX=clang++ cmake -S "$root" -B "$build" -DZORVI_FUZZ=ON -DZORVI_TESTS=OFF -DZORVI_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 4 --target zorvi_fuzzers

mkdir -p "$build/artifacts"
status=0
for seeds in "$root"/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  fuzzer=$build/fuzz/$name
  [ -x "$fuzzer" ] || { echo "no fuzzer built for corpus $name" >&2; status=1; continue; }
  # New inputs go to a scratch corpus; the seeds in the repository are only read.
  work=$build/corpus/$name
  mkdir -p "$work"
  echo "== $name: $seconds s =="
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "$work" "$seeds" \
      >"$build/$name.log" 2>&1; then
    tail -n 60 "$build/$name.log"
    echo "fuzzer $name failed; see $build/$name.log and $build/artifacts/" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$build/$name.log" || true
  fi
done
exit $status
