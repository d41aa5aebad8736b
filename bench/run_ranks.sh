#!/usr/bin/env bash
# Accuracy of `zorvi -g 5 -accurate` with 1, 2, 4 and 8 ranks, side by side in one run, on the
# tuning half and the held-out half of the reference set:
#   tuning:   hmmer-examples seeds Pkinase fn3 3box XYPPX LuxC RRM_1; make_family.py and
#             make_family2.py families of odd seeds
#   held-out: hmmer-examples seeds globins4 MADE1 PSE 20aa Caudal_act Patched SMC_N;
#             the same families with even seeds
# Prints SP/TC per family and rank count, the means of each half, and the summed wall times.
#
#   bench/run_ranks.sh [--ranks "1 2 4 8"] [--half tuning|held-out|both]
# The scorer and the generators are taken from $ZORVI_ACCURACY_TOOLS (default bench/accuracy);
# families of make_family2.py are left out when it is not there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
py=/usr/bin/python3
tools=${ZORVI_ACCURACY_TOOLS:-$root/bench/accuracy}
out="$root/bench/out/ranks"
build="$root/build-bench"
examples=/usr/share/doc/hmmer/examples
ranks="1 2 4 8"
half=both
while [[ $# -gt 0 ]]; do
  case $1 in
    --ranks) ranks=$2; shift 2 ;;
    --half) half=$2; shift 2 ;;
    *) echo "usage: $0 [--ranks \"1 2 4 8\"] [--half tuning|held-out|both]" >&2; exit 2 ;;
  esac
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVI_BENCH=ON -DZORVI_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target zorvi >/dev/null
zorvi="$build/src/zorvi"
rm -rf "$out"
mkdir -p "$out"

declare -A reference halfOf
names=()
add() {  # name, half, reference file
  reference[$1]=$3
  halfOf[$1]=$2
  names+=("$1")
}
seed() {  # name, half, path under the examples
  [[ -f "$examples/$3" ]] && add "$1" "$2" "$examples/$3"
  return 0
}
for f in tutorial/Pkinase.sto tutorial/fn3.sto testsuite/3box.sto testsuite/XYPPX.sto \
         testsuite/LuxC.sto.gz testsuite/RRM_1.sto.gz; do
  n=$(basename "$f"); seed "${n%%.*}" tuning "$f"
done
for f in tutorial/globins4.sto tutorial/MADE1.sto testsuite/PSE.sto testsuite/20aa.sto \
         testsuite/Caudal_act.sto.gz testsuite/Patched.sto.gz testsuite/SMC_N.sto.gz; do
  n=$(basename "$f"); seed "${n%%.*}" held-out "$f"
done
# Synthetic families: each shape twice, an odd seed for tuning and the next even one held out.
synth() {  # generator, name, odd seed, arguments
  local gen=$1 name=$2 odd=$3; shift 3
  [[ -f "$tools/$gen" ]] || return 0
  for s in "$odd" $((odd + 1)); do
    local h=tuning; (( s % 2 == 0 )) && h=held-out
    "$py" "$tools/$gen" "$@" --seed "$s" "$out/$name-s$s" >/dev/null
    local ref="$out/$name-s$s.ref.fa"; [[ -f $ref ]] || ref="$out/$name-s$s.ref.cols"
    add "$name-s$s" "$h" "$ref"
  done
}
synth make_family.py synP50 1 --kind protein --count 50 --length 300 --divergence 0.6
synth make_family.py synP100 3 --kind protein --count 100 --length 200 --divergence 0.9
synth make_family.py synP300 5 --kind protein --count 300 --length 200 --divergence 0.8
synth make_family.py synD30 7 --kind dna --count 30 --length 800 --divergence 0.3
synth make_family2.py fam2P40 1 --kind protein --count 40 --length 250
synth make_family2.py fam2P200 3 --kind protein --count 200 --length 200
synth make_family2.py fam2P500 5 --kind protein --count 500 --length 150
synth make_family2.py fam2Low 7 --kind protein --count 60 --length 200 --divergence 2.5
synth make_family2.py fam2D40 9 --kind dna --count 40 --length 600

declare -A sp tc wall
for name in "${names[@]}"; do
  h=${halfOf[$name]}
  [[ $half == both || $half == "$h" ]] || continue
  ref=${reference[$name]}
  [[ -f "$out/$name.fa" ]] || "$py" "$tools/score.py" --fasta "$ref" >"$out/$name.fa"
  for n in $ranks; do
    dir="$out/run-$name-$n"
    mkdir -p "$dir" && cp "$out/$name.fa" "$dir/in.fa"
    t0=$(date +%s.%N)
    (cd "$dir" && mpiexec -n "$n" "$zorvi" -in in.fa -g 5 -accurate >/dev/null) || true
    t1=$(date +%s.%N)
    wall[$h,$n]=$(echo "${wall[$h,$n]:-0} + $t1 - $t0" | bc)
    read -r s t _ < <("$py" "$tools/score.py" "$ref" "$dir/in.zorvi" 2>/dev/null || echo "0 0")
    sp[$name,$n]=$s
    tc[$name,$n]=$t
  done
done

for h in tuning held-out; do
  [[ $half == both || $half == "$h" ]] || continue
  printf "\n%s half\n%-14s %5s" "$h" family seqs
  for n in $ranks; do printf " %13s" "$n rank(s)"; done
  printf "\n"
  members=()
  for name in "${names[@]}"; do [[ ${halfOf[$name]} == "$h" ]] && members+=("$name"); done
  for name in "${members[@]}"; do
    printf "%-14s %5s" "$name" "$(grep -c '^>' "$out/$name.fa")"
    for n in $ranks; do printf " %13s" "${sp[$name,$n]}/${tc[$name,$n]}"; done
    printf "\n"
  done
  printf "%-20s" "mean SP/TC"
  for n in $ranks; do
    s=$(for name in "${members[@]}"; do echo "${sp[$name,$n]}"; done | awk '{t+=$1} END {printf "%.4f", t/NR}')
    t=$(for name in "${members[@]}"; do echo "${tc[$name,$n]}"; done | awk '{t+=$1} END {printf "%.4f", t/NR}')
    printf " %13s" "$s/$t"
  done
  printf "\n%-20s" "wall time (s)"
  for n in $ranks; do printf " %13.2f" "${wall[$h,$n]}"; done
  printf "\n"
done
