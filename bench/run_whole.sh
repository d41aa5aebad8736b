#!/usr/bin/env bash
# Whole-run benchmarks of zorvi.
#
# Builds zorvi and the benchmarks (Release) if needed, runs the micro benchmarks, writes the
# globins of examples/ and seven seeded synthetic families (zorvi_synth --presets) into
# bench/out/, and times `zorvi -in F -g 5` on each of them beside kalign, mafft, clustalo and
# muscle at their default settings (their default threads too). A peer is skipped on a family
# where it would take more than a few minutes (the table below says which, and why). Then
# zorvi's peak memory on the long DNA families, and `mpiexec -n 4 zorvi` against a single rank.
# With --profile it also samples where zorvi spends its time on the large families (perf, a
# separate build with symbols).
#
#   bench/run_whole.sh [--no-micro] [--no-others] [--profile]
#
# Environment:
#   ZORVI_BENCH_BUILD    build directory (default: build-bench in the repository)
#   ZORVI_BENCH_TIMEOUT  seconds allowed to any one run (default 240)
#   ZORVI_BENCH_BUDGET   seconds allowed to all timed runs together (default 900)
#   ZORVI_BENCH_REPEAT   runs shorter than 10 s are repeated up to this many times, best kept (3)
#
# Every run is bounded by `timeout`; once the budget is spent, the remaining runs are skipped.
# Wall seconds, CPU seconds (user + system, all threads) and peak resident memory come from
# GNU time. Ratios are zorvi / other: below 1 means zorvi was faster.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZORVI_BENCH_BUILD:-$repo/build-bench}
out=$repo/bench/out
per_run=${ZORVI_BENCH_TIMEOUT:-240}
budget=${ZORVI_BENCH_BUDGET:-900}
repeat=${ZORVI_BENCH_REPEAT:-3}
micro=1
others=1
profile=0
for arg in "$@"; do
  case "$arg" in
    --no-micro) micro=0 ;;
    --no-others) others=0 ;;
    --profile) profile=1 ;;
    *) echo "usage: bench/run_whole.sh [--no-micro] [--no-others] [--profile]" >&2; exit 2 ;;
  esac
done

say() { printf '%s\n' "$*"; }
section() { printf '\n== %s\n' "$*"; }
is_root() { [ "$(id -u)" -eq 0 ]; }

# ---------------------------------------------------------------- tools
section "tools"
bash "$repo/scripts/setup.sh"
export DEBIAN_FRONTEND=noninteractive
apt_updated=0
apt_update_once() {
  if [ "$apt_updated" -eq 0 ]; then
    apt-get update -q >/dev/null
    apt_updated=1
  fi
}
if [ ! -x /usr/bin/time ]; then
  if is_root; then
    apt_update_once
    apt-get install -y -q time >/dev/null
  else
    say "GNU time (/usr/bin/time) is missing: apt-get install time"; exit 1
  fi
fi

# The other aligners come from Debian's packages, but only when installing them brings in no
# Open MPI: another MPI's launcher or libraries beside MPICH's would break zorvi's runs.
aligners=()
if [ "$others" -eq 1 ]; then
  for tool in kalign mafft clustalo muscle; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      if ! is_root; then
        say "$tool: not installed and not root; skipped (apt-get install -y $tool)"
        continue
      fi
      apt_update_once
      if ! plan=$(apt-get install -s -y "$tool" 2>&1); then
        say "$tool: not installable here; skipped"
        continue
      fi
      if grep -Eq '^Inst (lib)?openmpi' <<<"$plan"; then
        say "$tool: installing it would pull in Open MPI; skipped"
        continue
      fi
      apt-get install -y -q "$tool" >/dev/null
    fi
    aligners+=("$tool")
  done
fi
say "aligners beside zorvi: ${aligners[*]:-none}"

# ---------------------------------------------------------------- build
section "build ($build, Release)"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVI_BENCH=ON -DZORVI_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target zorvi zorvi_synth zorvi_micro >/dev/null
zorvi=$build/src/zorvi
synth=$build/bench/zorvi_synth
say "zorvi at $(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo '?')$(git -C "$repo" diff --quiet HEAD -- src 2>/dev/null || echo ' (with local changes in src/)')"

mkdir -p "$out"

# OpenMP threads that spin while they wait make a peer's runs swing from a second to minutes
# when the machine is busy with other work; passive waiting keeps its threads and settings as
# they are and only stops the spinning.
export OMP_WAIT_POLICY=PASSIVE

# ---------------------------------------------------------------- budget and measuring
start=$SECONDS
# limit_for_run: seconds the next run may take, 0 once the budget is spent.
limit_for_run() {
  local left=$((budget - (SECONDS - start)))
  if [ "$left" -lt 5 ]; then echo 0; elif [ "$left" -lt "$per_run" ]; then echo "$left"; else echo "$per_run"; fi
}

# measure STDOUT_FILE CMD...: runs CMD in bench/out under timeout and GNU time, standard output
# to STDOUT_FILE, standard error to STDOUT_FILE.err. Sets WALL, CPU, RSS_KB and STATUS (ok,
# timeout, skipped or exit N).
measure() {
  local stdout_file=$1
  shift
  local limit
  limit=$(limit_for_run)
  WALL=""; CPU=""; RSS_KB=""
  if [ "$limit" -eq 0 ]; then STATUS=skipped; return; fi
  local tf rc=0
  tf=$(mktemp)
  (cd "$out" && /usr/bin/time -v -o "$tf" timeout "$limit" "$@" >"$stdout_file" 2>"$stdout_file.err") || rc=$?
  WALL=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s}' "$tf")
  CPU=$(awk -F': ' '/User time/ {u = $2} /System time/ {s = $2} END {printf "%.2f", u + s}' "$tf")
  RSS_KB=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$tf")
  rm -f "$tf"
  if [ "$rc" -eq 0 ]; then STATUS=ok; elif [ "$rc" -eq 124 ]; then STATUS=timeout; else STATUS="exit $rc"; fi
}

# best_of STDOUT_FILE CMD...: measure, repeated while runs are short; keeps the fastest run. A
# run counts when its STATUS is $expect (ok unless the caller sets it).
expect=ok
best_of() {
  measure "$@"
  [ "$STATUS" = "$expect" ] || return 0
  local w=$WALL c=$CPU r=$RSS_KB k=1
  while [ "$k" -lt "$repeat" ] && awk -v w="$w" 'BEGIN {exit !(w < 10)}'; do
    measure "$@"
    [ "$STATUS" = "$expect" ] || break
    if awk -v a="$WALL" -v b="$w" 'BEGIN {exit !(a < b)}'; then w=$WALL; c=$CPU; r=$RSS_KB; fi
    k=$((k + 1))
  done
  WALL=$w; CPU=$c; RSS_KB=$r; STATUS=$expect
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "" || b == "" || b + 0 == 0) print "-"; else printf "%.3f", a / b}'; }

# ---------------------------------------------------------------- micro benchmarks
if [ "$micro" -eq 1 ]; then
  section "micro benchmarks (fast form beside plain form)"
  timeout "$per_run" "$build/bench/zorvi_micro" --benchmark_color=false | tee "$out/micro.txt" ||
    say "micro benchmarks failed or timed out"
fi

# ---------------------------------------------------------------- families
section "families (bench/out)"
families=(globins protein_50x300 protein_500x300 protein_2000x200 protein_20000x150
  protein_close_5000x300 dna_50x15000 dna_8x100000)
cp "$repo/examples/globins.fa" "$out/globins.fa"
say "globins.fa: $(grep -c '>' "$out/globins.fa") sequences  (examples/globins.fa)"
for fam in "${families[@]}"; do
  [ "$fam" = globins ] && continue
  "$synth" --preset "$fam" >"$out/$fam.fa"
  say "$fam.fa: $(grep -c '>' "$out/$fam.fa") sequences, $(grep -v '>' "$out/$fam.fa" | tr -d '\n' | wc -c) letters  (zorvi_synth --preset $fam)"
done

# Peers left out where one run would take more than a few minutes on a 15-core machine (seen
# once, with a 240 or 300 s bound); the tables print "skipped" there. kalign runs everywhere:
# where it outlasts the per-run bound the table says "timeout".
declare -A skip=(
  [protein_500x300,muscle]="muscle > 300 s"
  [protein_2000x200,muscle]="muscle > 300 s"
  [protein_20000x150,muscle]="muscle > 300 s"
  [protein_close_5000x300,muscle]="muscle > 300 s"
  [dna_50x15000,muscle]="muscle > 300 s"
  [dna_8x100000,muscle]="muscle > 300 s"
  [dna_50x15000,clustalo]="clustalo > 300 s"
  [dna_8x100000,clustalo]="clustalo > 300 s"
  [dna_8x100000,mafft]="mafft > 300 s"
  [protein_20000x150,mafft]="mafft > 300 s"
  [protein_close_5000x300,mafft]="mafft > 240 s"
  [protein_20000x150,clustalo]="clustalo > 240 s"
  [protein_close_5000x300,clustalo]="clustalo > 240 s"
)

# ---------------------------------------------------------------- whole runs
section "whole runs (wall seconds, best of up to $repeat for runs under 10 s; timeout $per_run s each)"
declare -A wall cpu rss state
tools=(zorvi "${aligners[@]}")
for fam in "${families[@]}"; do
  for tool in "${tools[@]}"; do
    if [ -n "${skip[$fam,$tool]:-}" ]; then
      wall[$fam,$tool]=""; cpu[$fam,$tool]=""; rss[$fam,$tool]=""; state[$fam,$tool]=skipped
      say "  $fam  $tool: skipped (${skip[$fam,$tool]})"
      continue
    fi
    case "$tool" in
      zorvi) best_of "$fam.zorvi.out" "$zorvi" -in "$fam.fa" -g 5 ;;
      kalign) best_of "$fam.kalign.out" kalign -i "$fam.fa" -o "$fam.kalign.afa" ;;
      mafft) best_of "$fam.mafft.afa" mafft "$fam.fa" ;;
      clustalo) best_of "$fam.clustalo.out" clustalo -i "$fam.fa" -o "$fam.clustalo.afa" --force ;;
      muscle) best_of "$fam.muscle.out" muscle -align "$fam.fa" -output "$fam.muscle.afa" ;;
    esac
    wall[$fam,$tool]=$WALL; cpu[$fam,$tool]=$CPU; rss[$fam,$tool]=$RSS_KB; state[$fam,$tool]=$STATUS
    say "  $fam  $tool: $STATUS ${WALL:+$WALL s wall, $CPU s cpu, $((RSS_KB / 1024)) MB}"
  done
done

# cell FAMILY TOOL [ARRAY]: the value in ARRAY (wall by default) where the run completed, else
# its state.
cell() {
  local -n v=${3:-wall}
  if [ "${state[$1,$2]}" = ok ]; then printf '%s' "${v[$1,$2]}"; else printf '%s' "${state[$1,$2]}"; fi
}
# okratio FAMILY TOOL ZORVI_VALUE OTHER_VALUE: the ratio when both runs completed, else '-'.
okratio() {
  if [ "${state[$1,zorvi]}" = ok ] && [ "${state[$1,$2]}" = ok ]; then ratio "$3" "$4"; else printf -- '-'; fi
}

# table NAME: a family a line, each tool's value of the array NAME (wall or cpu) where its run
# completed and its state where not, then zorvi / each other aligner.
table() {
  local -n values=$1
  printf '%-24s' family
  for tool in "${tools[@]}"; do printf '%11s' "$tool"; done
  for tool in "${aligners[@]}"; do printf '%17s' "zorvi/$tool"; done
  printf '\n'
  for fam in "${families[@]}"; do
    printf '%-24s' "$fam"
    for tool in "${tools[@]}"; do
      printf '%11s' "$(cell "$fam" "$tool" "$1")"
    done
    for tool in "${aligners[@]}"; do
      printf '%17s' "$(okratio "$fam" "$tool" "${values[$fam,zorvi]}" "${values[$fam,$tool]}")"
    done
    printf '\n'
  done
}

section "wall seconds, and zorvi / other"
table wall

section "CPU seconds (user + system, all threads), and zorvi / other"
table cpu

section "zorvi score lines"
for fam in "${families[@]}"; do
  if [ -f "$out/$fam.zorvi" ]; then say "  $fam: $(tail -n 1 "$out/$fam.zorvi")"; fi
done

# ---------------------------------------------------------------- memory
section "peak memory of zorvi on the long DNA families"
for fam in dna_50x15000 dna_8x100000; do
  if [ "${state[$fam,zorvi]}" = ok ]; then
    mb=$(awk -v k="${rss[$fam,zorvi]}" 'BEGIN {printf "%.1f", k / 1024}')
    verdict=$(awk -v m="$mb" 'BEGIN {print (m < 100) ? "under 100 MB" : "NOT under 100 MB"}')
    say "  $fam: maximum resident set size $mb MB ($verdict)"
  else
    say "  $fam: no completed run (${state[$fam,zorvi]})"
  fi
done

# ---------------------------------------------------------------- MPI
section "mpiexec -n 4 zorvi against a single rank (wall seconds)"
say "  The single rank is the plain run above; mpiexec -n 1 shows what the launcher alone adds,"
say "  and the start-up row what starting the processes costs (no arguments: usage text, exit 255)."
printf '  %-18s%10s%14s%14s%16s%18s\n' family single 'mpiexec -n 1' 'mpiexec -n 4' 'n4 / single' 'n4 / mpiexec -n 1'
expect="exit 255"
best_of startup.out "$zorvi"; s0=${WALL:-$STATUS}
best_of startup1.out mpiexec -n 1 "$zorvi"; s1=${WALL:-$STATUS}
best_of startup4.out mpiexec -n 4 "$zorvi"; s4=${WALL:-$STATUS}
expect=ok
printf '  %-18s%10s%14s%14s%16s%18s\n' start-up "$s0" "$s1" "$s4" - -
for fam in protein_500x300 protein_close_5000x300 dna_50x15000; do
  single=${wall[$fam,zorvi]}
  best_of "$fam.mpi1.out" mpiexec -n 1 "$zorvi" -in "$fam.fa" -g 5
  one=$WALL; one_state=$STATUS
  best_of "$fam.mpi4.out" mpiexec -n 4 "$zorvi" -in "$fam.fa" -g 5
  four=$WALL; four_state=$STATUS
  [ "$one_state" = ok ] || one=$one_state
  [ "$four_state" = ok ] || four=$four_state
  r1=-; r2=-
  if [ "$four_state" = ok ] && [ "${state[$fam,zorvi]}" = ok ]; then r1=$(ratio "$four" "$single"); fi
  if [ "$four_state" = ok ] && [ "$one_state" = ok ]; then r2=$(ratio "$four" "$one"); fi
  printf '  %-18s%10s%14s%14s%16s%18s\n' "$fam" "$(cell "$fam" zorvi)" "$one" "$four" "$r1" "$r2"
done
say "  target: n4 / single within 1.25"

# ---------------------------------------------------------------- profile
if [ "$profile" -eq 1 ]; then
  section "where zorvi spends its time (perf, self time per function)"
  if ! command -v perf >/dev/null 2>&1; then
    say "  perf is missing (Debian package linux-perf); no profile"
  else
    prof_build=$build-prof
    cmake -S "$repo" -B "$prof_build" -DCMAKE_BUILD_TYPE=Release -DZORVI_BENCH=ON -DZORVI_TESTS=OFF \
      "-DCMAKE_CXX_FLAGS=-g -fno-omit-frame-pointer" >/dev/null
    cmake --build "$prof_build" -j "$(nproc)" --target zorvi >/dev/null
    for fam in protein_20000x150 protein_close_5000x300 protein_2000x200 globins dna_50x15000 dna_8x100000; do
      limit=$(limit_for_run)
      if [ "$limit" -eq 0 ]; then say "  $fam: skipped (budget)"; continue; fi
      (cd "$out" && timeout "$limit" perf record -q -F 4000 -g -o "$fam.perf.data" -- \
        "$prof_build/src/zorvi" -in "$fam.fa" -g 5 >/dev/null 2>&1) || true
      say "  $fam:"
      perf report -i "$out/$fam.perf.data" --no-children --stdio --percent-limit 1 2>/dev/null |
        grep -E '^ +[0-9.]+%' | head -n 15 | sed 's/^/    /'
    done
  fi
fi

say ""
say "done in $((SECONDS - start)) s of timed work; outputs in bench/out/"
