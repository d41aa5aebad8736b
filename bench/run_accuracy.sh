#!/usr/bin/env bash
# Accuracy against reference alignments, side by side in one run: the accurate start alone,
# zorvi -g 5 (default and -accurate), the plain and guarded operators on the accurate start
# (when build-bench/bench/zorvi_refine exists), and kalign, mafft, clustalo and muscle.
# References: Pfam and Dfam seed alignments from the hmmer-examples package, and seeded
# synthetic families with their true alignments (bench/accuracy/make_family.py).
# Prints one line per family (SP/TC per aligner), the means, and the summed wall times.
#
#   bench/run_accuracy.sh [--quick]    (--quick: the synthetic families only)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
py=/usr/bin/python3
out="$root/bench/out/accuracy"
build="$root/build-bench"
examples=/usr/share/doc/hmmer/examples
quick=${1:-}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVI_BENCH=ON -DZORVI_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target zorvi zorvi_start zorvi_refine >/dev/null
zorvi="$build/src/zorvi"
start="$build/bench/zorvi_start"
refine="$build/bench/zorvi_refine"
rm -rf "$out"
mkdir -p "$out"
# The curated references come from a Debian data package; root installs it when it is missing.
if [[ -z "$quick" && ! -d "$examples" && "$(id -u)" -eq 0 ]]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q hmmer-examples >/dev/null ||
    echo "could not install hmmer-examples" >&2
fi

# name -> reference file
declare -A reference
names=()
if [[ -z "$quick" ]]; then
  if [[ -d "$examples" ]]; then
    for f in tutorial/globins4.sto tutorial/Pkinase.sto tutorial/fn3.sto tutorial/MADE1.sto \
             testsuite/3box.sto testsuite/PSE.sto testsuite/XYPPX.sto testsuite/20aa.sto \
             testsuite/Caudal_act.sto.gz testsuite/LuxC.sto.gz testsuite/Patched.sto.gz \
             testsuite/RRM_1.sto.gz testsuite/SMC_N.sto.gz; do
      name=$(basename "$f"); name=${name%%.*}; name=${name//_/-}
      reference[$name]="$examples/$f"
      names+=("$name")
    done
  else
    echo "hmmer-examples is not installed ($examples): Pfam seeds skipped" >&2
  fi
fi
synth() {  # name, make_family.py arguments
  local name=$1; shift
  "$py" "$root/bench/accuracy/make_family.py" "$@" "$out/$name"
  reference[$name]="$out/$name.ref.fa"
  names+=("$name")
}
synth synP50 --kind protein --count 50 --length 300 --seed 1 --divergence 0.6
synth synP100 --kind protein --count 100 --length 200 --seed 2 --divergence 0.9
synth synP200 --kind protein --count 200 --length 250 --seed 3 --divergence 0.5
synth synD30 --kind dna --count 30 --length 800 --seed 4 --divergence 0.3

tools=(start default accurate)
[[ -x "$refine" ]] && tools+=(plainops guardedops)
tools+=(kalign mafft clustalo muscle)
declare -A sp tc wall

run_tool() {  # tool, name -> writes $out/$name.$tool.(fa|zorvi)
  local tool=$1 name=$2 in="$out/$2.fa" dir="$out/run-$2"
  case $tool in
    start) "$start" "$in" "$out/$name.start.fa" ;;
    default|accurate)
      mkdir -p "$dir" && cp "$in" "$dir/$name.fa"
      local flag=""; [[ $tool == accurate ]] && flag=-accurate
      (cd "$dir" && "$zorvi" -in "$name.fa" -g 5 $flag >/dev/null)
      mv "$dir/$name.zorvi" "$out/$name.$tool.zorvi" ;;
    plainops) "$refine" -g 5 "$out/$name.start.fa" "$out/$name.$tool.fa" >/dev/null ;;
    guardedops) "$refine" --guarded -g 5 "$out/$name.start.fa" "$out/$name.$tool.fa" >/dev/null ;;
    kalign) kalign -i "$in" -o "$out/$name.$tool.fa" >/dev/null 2>&1 ;;
    mafft) mafft --auto --quiet "$in" >"$out/$name.$tool.fa" 2>/dev/null ;;
    # One thread: on a loaded machine its default thread team spins far longer than it works.
    clustalo) timeout 600 clustalo --threads=1 -i "$in" -o "$out/$name.$tool.fa" --force >/dev/null 2>&1 ;;
    muscle) muscle -align "$in" -output "$out/$name.$tool.fa" >/dev/null 2>&1 ;;
  esac
}

for name in "${names[@]}"; do
  ref=${reference[$name]}
  [[ -f "$out/$name.fa" ]] || "$py" "$root/bench/accuracy/score.py" --fasta "$ref" >"$out/$name.fa"
  for tool in "${tools[@]}"; do
    t0=$(date +%s.%N)
    run_tool "$tool" "$name" || true
    t1=$(date +%s.%N)
    wall[$tool]=$(echo "${wall[$tool]:-0} + $t1 - $t0" | bc)
    result="$out/$name.$tool.fa"; [[ -f "$out/$name.$tool.zorvi" ]] && result="$out/$name.$tool.zorvi"
    read -r s t _ < <("$py" "$root/bench/accuracy/score.py" "$ref" "$result" 2>/dev/null || echo "0 0")
    sp[$name,$tool]=$s
    tc[$name,$tool]=$t
  done
done

count() { grep -c '^>' "$out/$1.fa"; }
printf "%-12s %5s" family seqs
for tool in "${tools[@]}"; do printf " %12s" "$tool"; done
printf "\n"
for name in "${names[@]}"; do
  printf "%-12s %5s" "$name" "$(count "$name")"
  for tool in "${tools[@]}"; do printf " %12s" "${sp[$name,$tool]}/${tc[$name,$tool]}"; done
  printf "\n"
done
printf "%-18s" "mean SP/TC"
for tool in "${tools[@]}"; do
  s=$(for name in "${names[@]}"; do echo "${sp[$name,$tool]}"; done | awk '{t+=$1} END {printf "%.3f", t/NR}')
  t=$(for name in "${names[@]}"; do echo "${tc[$name,$tool]}"; done | awk '{t+=$1} END {printf "%.3f", t/NR}')
  printf " %12s" "$s/$t"
done
printf "\n%-18s" "wall time (s)"
for tool in "${tools[@]}"; do printf " %12.2f" "${wall[$tool]}"; done
printf "\n(SP/TC against the reference; Pfam/Dfam seeds score their upper-case match columns only)\n"
