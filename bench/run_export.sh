#!/usr/bin/env bash
# Benchmarks of zorvi-export: wall time, CPU time and peak memory of each format on three
# reports, beside the report's own size:
#   - zorvi's report of a seeded synthetic family of 20000 protein sequences (one real run);
#   - a synthetic report of 20000 rows x 7000 columns (tests/export/make_report.py);
#   - the globins.
# With --page it also times headless chromium drawing the page of the large report.
#
#   bench/run_export.sh [--page]
#
# Environment: ZORVI_BENCH_BUILD, the build directory (default: build-bench in the repository).
# Each figure is the best of three runs (GNU time).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZORVI_BENCH_BUILD:-$repo/build-bench}
out=$repo/bench/out/export
page=0
for arg in "$@"; do
  case "$arg" in
    --page) page=1 ;;
    *) echo "usage: bench/run_export.sh [--page]" >&2; exit 2 ;;
  esac
done

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVI_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target zorvi zorvi-export zorvi_synth >/dev/null
mkdir -p "$out"
zorvi=$build/src/zorvi
export_bin=$build/src/export/zorvi-export

if [ ! -f "$out/family20000.zorvi" ]; then
  "$build/bench/zorvi_synth" --family protein --count 20000 --length 350 --seed 8 > "$out/family20000.fa"
  (cd "$out" && timeout 900 "$zorvi" -in family20000.fa -g 1 >/dev/null)
fi
if [ ! -f "$out/grid20000x7000.zorvi" ]; then
  /usr/bin/python3 "$repo/tests/export/make_report.py" --rows 20000 --width 7000 --seed 3 \
    "$out/grid20000x7000.zorvi"
fi
cp "$repo/examples/globins.fa" "$out/" && (cd "$out" && "$zorvi" -in globins.fa >/dev/null)

printf '%-24s %-10s %10s %8s %8s %10s %10s\n' report format "report MB" "wall s" "cpu s" "peak MB" "out MB"
for report in globins family20000 grid20000x7000; do
  size=$(stat -c %s "$out/$report.zorvi")
  for fmt in fasta clustal stockholm phylip html; do
    best=""
    for _ in 1 2 3; do
      line=$(/usr/bin/time -f '%e %U %S %M' "$export_bin" "$out/$report.zorvi" -f "$fmt" \
        -o "$out/$report.$fmt" 2>&1 >/dev/null | tail -1)
      read -r wall user sys peak <<<"$line"
      if [ -z "$best" ] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
        best="$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') $peak"
      fi
    done
    read -r wall cpu peak <<<"$best"
    printf '%-24s %-10s %10.1f %8s %8s %10.1f %10.1f\n' "$report" "$fmt" \
      "$(awk -v b="$size" 'BEGIN { print b / 1e6 }')" "$wall" "$cpu" \
      "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" \
      "$(awk -v b="$(stat -c %s "$out/$report.$fmt")" 'BEGIN { print b / 1e6 }')"
  done
done

if [ "$page" -eq 1 ]; then
  chromium=$(command -v chromium || command -v chromium-browser)
  profile=$(mktemp -d)
  sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  start=$(date +%s.%N)
  timeout 300 "$chromium" --headless "${sandbox[@]}" --disable-gpu --no-first-run \
    --disable-background-networking --user-data-dir="$profile" --window-size=1400,800 \
    --host-resolver-rules="MAP * ~NOTFOUND" --screenshot="$out/grid.png" \
    "file://$out/grid20000x7000.html#row=10000&col=3500" >/dev/null 2>&1
  end=$(date +%s.%N)
  rm -rf "$profile"
  echo "chromium, page of 20000 x 7000 scrolled to the middle, load to screenshot:" \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f s", b - a }')"
fi
