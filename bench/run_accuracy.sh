#!/usr/bin/env bash
# Accuracy against reference alignments, side by side in one run: zorvi (the accurate start
# alone, -g 5 -accurate, optionally under mpiexec) and the peer aligners, each bounded by a
# timeout, with wall time and peak memory. The reference set (bench/accuracy/harness.py lists it):
#   - Pfam and Dfam seeds (hmmer-examples), Rfam seeds (infernal's test suite) and published
#     phylogenetic alignments (beast-mcmc-examples), installed here when missing and run as root;
#   - seeded synthetic families with their true alignments from two generators
#     (bench/accuracy/make_family.py, bench/accuracy/make_family2.py and its families2.txt).
# Each family is in the tuning half or the held-out half; the means are given per half.
#
#   bench/run_accuracy.sh [--root DIR] [--half tune|heldout|all] [--quick] [--large]
#                         [--set wide|classic] [--only REGEX] [--tools "T ..."] [--ranks "1 2 4 8"]
#                         [--timeout S] [--repeat N] [--jobs N] [--markdown FILE] [--out DIR]
#
#   --root DIR   the checkout to build and measure (default: the git checkout of the current
#                folder if it is a zorvi checkout, else this script's); zorvi is built in
#                DIR/build-bench, the results go to DIR/bench/out/accuracy
#   --quick      a tuning subset that runs in a few minutes (tools: start accurate kalign mafft)
#   --large      add the families of 2,000, 20,000 and 100,000 members (slow)
#   --set classic  the earlier harness's families and tools (13 seeds, 4 synthetic families,
#                start default accurate plainops guardedops kalign mafft clustalo muscle)
#   --list       list the chosen families (name, half, size, source) and stop
#   bench/accuracy/harness.py --report A.tsv B.tsv [--markdown FILE]: the tables of earlier runs
#   --jobs N     measure N families at once (quicker; the wall times then share the machine)
#   --only REGEX families whose name matches;  --tools: start default accurate plainops
#                guardedops kalign mafft mafft-linsi clustalo muscle probcons
#   --ranks LIST also run zorvi -g 5 -accurate under mpiexec -n R for each R (tools accurate-nR)
#   --repeat N   run each zorvi tool N times a family (each in a second of its own, since zorvi
#                seeds its draws from the clock) and report the means
# Every tool gets --timeout seconds (default 600) a family; mafft-linsi runs up to 200 members,
# probcons up to 100, muscle up to 500, clustalo up to 5,000. Every measurement is also written
# to OUT/results.tsv.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
root=""
pass=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --root) root=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) pass+=("$1"); shift ;;
  esac
done
if [[ -z "$root" ]]; then
  top=$(git rev-parse --show-toplevel 2>/dev/null || true)
  if [[ -n "$top" && -f "$top/CMakeLists.txt" && -d "$top/src" ]]; then root=$top; else root=$(cd "$here/.." && pwd); fi
fi
root=$(cd "$root" && pwd)
out=${out:-"$root/bench/out/accuracy"}
# The tools run inside per-family folders, so the results folder is named from the root.
out=$(realpath -m -- "$out")
build="$root/build-bench"
for arg in "${pass[@]}"; do
  [[ $arg == --list ]] && exec "$py" "$here/accuracy/harness.py" "${pass[@]}"
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVI_BENCH=ON -DZORVI_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target zorvi zorvi_start >/dev/null
cmake --build "$build" -j4 --target zorvi_refine >/dev/null 2>&1 || true
# The curated references come from Debian data packages, the peers from their own; root
# installs those missing.
missing=()
for pkg in hmmer-examples infernal beast-mcmc-examples python3-biopython time kalign mafft clustalo muscle probcons mpich; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  if [[ "$(id -u)" -eq 0 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null ||
      echo "could not install ${missing[*]}" >&2
  else
    echo "missing packages (their families are skipped): ${missing[*]}" >&2
  fi
fi
# The results folder is emptied first: only one this harness made (or an empty one).
if [[ -d "$out" && -n "$(ls -A "$out")" && ! -f "$out/results.tsv" && "$out" != "$root/bench/out/accuracy" ]]; then
  echo "run_accuracy.sh: $out holds other files; give an empty or new folder to --out" >&2
  exit 2
fi
rm -rf "$out"
mkdir -p "$out"
echo "# $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?') in $root, $(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ)"
exec "$py" "$here/accuracy/harness.py" --build "$build" --out "$out" "${pass[@]}"
