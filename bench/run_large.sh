#!/usr/bin/env bash
# Whole accurate runs on large synthetic families beside kalign, side by side in one run.
#
#   bench/run_large.sh [--reps N] [--threads T] [--old ZORVI] COUNTxLENGTH:SEED ...
#   bench/run_large.sh 20000x150:13 100000x150:15
#
# For each family: generates it with bench/accuracy/make_family2.py (protein, the given seed;
# odd seeds are tuning families) into bench/out/large/, then runs, N times in turn,
#   zorvi -in F -g 5 -accurate        (from build-bench/, built here)
#   kalign -i F -o OUT                (Debian's, its default threads)
# and prints wall time, CPU time and peak memory (GNU time) of every run, and the sum-of-pairs
# and total-column scores of the last run of each against the family's true alignment
# (bench/accuracy/score.py). With --threads T both run under `taskset` on the first T cores.
# With --old ZORVI another zorvi binary (an earlier commit's) runs too, just before this one, for
# before/after figures. ZORVI_GENERATOR and ZORVI_SCORER name other copies of the two scripts.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${ZORVI_BUILD:-$repo/build-bench}
generator=${ZORVI_GENERATOR:-$repo/bench/accuracy/make_family2.py}
scorer=${ZORVI_SCORER:-$repo/bench/accuracy/score.py}
out=$repo/bench/out/large
reps=1
pin=()
old=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --reps) reps=$2; shift 2 ;;
    --threads) pin=(taskset -c "0-$(($2 - 1))"); shift 2 ;;
    --old) old=$2; shift 2 ;;
    *) break ;;
  esac
done
[[ $# -gt 0 ]] || { sed -n 2,15p "$0"; exit 2; }
[[ -z $old || -x $old ]] || { echo "not a program: $old" >&2; exit 2; }
for tool in "$generator" "$scorer"; do
  [[ -f $tool ]] || { echo "missing $tool (set ZORVI_GENERATOR / ZORVI_SCORER)" >&2; exit 2; }
done
command -v kalign >/dev/null || { echo "kalign is not installed" >&2; exit 2; }

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVI_BENCH=ON -DZORVI_TESTS=OFF >/dev/null
cmake --build "$build" -j 6 --target zorvi zorvi-export >/dev/null
zorvi=$build/src/zorvi
export_tool=$build/src/export/zorvi-export
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # measure LABEL COMMAND...: one timed run, "LABEL wall cpu peak"
  local label=$1; shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "${pin[@]}" "$@" >/dev/null 2>"$work/err" || {
    echo "$label failed:" >&2; cat "$work/err" >&2; return 1; }
  read -r wall user sys peak <"$work/time"
  printf "%-8s wall %7.2f s  cpu %7.2f s  peak %6d MB\n" "$label" "$wall" \
    "$(echo "$user + $sys" | bc -l)" $((peak / 1024))
}

echo "commit $(git -C "$repo" rev-parse --short HEAD), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for family in "$@"; do
  size=${family%%:*}; seed=${family##*:}
  count=${size%%x*}; length=${size##*x}
  name=p${count}x${length}-s$seed
  if [[ ! -f $out/$name.fa ]]; then
    python3 "$generator" --kind protein --count "$count" --length "$length" --seed "$seed" \
      "$out/$name" >/dev/null
  fi
  ref=$(ls "$out/$name".ref.* | head -1)
  echo "== $name ($count x $length, seed $seed)"
  for ((r = 1; r <= reps; ++r)); do
    if [[ -n $old ]]; then
      rm -rf "$work/o"; mkdir "$work/o"; cp "$out/$name.fa" "$work/o/in.fa"
      (cd "$work/o" && measure old "$old" -in in.fa -g 5 -accurate)
    fi
    rm -rf "$work/z"; mkdir "$work/z"; cp "$out/$name.fa" "$work/z/in.fa"
    (cd "$work/z" && measure zorvi "$zorvi" -in in.fa -g 5 -accurate)
    measure kalign kalign -i "$out/$name.fa" -o "$work/kalign.fa"
  done
  "$export_tool" "$work/z/in.zorvi" -o "$work/zorvi.fa" >/dev/null
  printf "%-8s SP/TC %s\n" zorvi "$(python3 "$scorer" "$ref" "$work/zorvi.fa")"
  if [[ -n $old ]]; then
    "$export_tool" "$work/o/in.zorvi" -o "$work/old.fa" >/dev/null
    printf "%-8s SP/TC %s\n" old "$(python3 "$scorer" "$ref" "$work/old.fa")"
  fi
  printf "%-8s SP/TC %s\n" kalign "$(python3 "$scorer" "$ref" "$work/kalign.fa")"
done
