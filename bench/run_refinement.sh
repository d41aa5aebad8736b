#!/usr/bin/env bash
# Accuracy of the accurate mode on one half of the reference set, side by side in one run: the
# accurate start alone (build-bench/bench/zorvi_start), the whole `zorvi -g 5 -accurate` run,
# kalign and mafft --auto; with --base DIR also the start and the run of another build (DIR
# holds src/zorvi and bench/zorvi_start), to compare before and after a change.
# The halves: Pfam/Dfam seeds of hmmer-examples split by name, and the families of
# bench/accuracy/make_family.py and of the second generator (make_family2.py, from
# $FAMILY2_DIR, by default bench/accuracy) by seed, odd seeds tuning, even seeds held out.
#
#   bench/run_refinement.sh tuning|held-out [--base DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
half=${1:?tuning or held-out}
base=""
[[ ${2:-} == --base ]] && base=${3:?build directory}
py=/usr/bin/python3
family2=${FAMILY2_DIR:-$root/bench/accuracy}
score="$py $family2/score.py"
out="$root/bench/out/refinement-$half"
build="$root/build-bench"
examples=/usr/share/doc/hmmer/examples

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVI_BENCH=ON -DZORVI_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target zorvi zorvi_start >/dev/null
mkdir -p "$out"
cd "$out"

if [[ $half == tuning ]]; then
  seeds="Pkinase:tutorial/Pkinase.sto fn3:tutorial/fn3.sto 3box:testsuite/3box.sto XYPPX:testsuite/XYPPX.sto
         LuxC:testsuite/LuxC.sto.gz RRM-1:testsuite/RRM_1.sto.gz"
  synth=("synP50 --kind protein --count 50 --length 300 --seed 1 --divergence 0.6"
         "synP200 --kind protein --count 200 --length 250 --seed 3 --divergence 0.5"
         "synP1000 --kind protein --count 1000 --length 200 --seed 5"
         "synP300div --kind protein --count 300 --length 200 --seed 7 --indel-rate 0.2 --divergence 0.8"
         "synP2000 --kind protein --count 2000 --length 200 --seed 9"
         "synD40 --kind dna --count 40 --length 600 --seed 11 --divergence 0.3"
         "synP5000 --kind protein --count 5000 --length 150 --seed 15")
  parity=1
else
  seeds="globins4:tutorial/globins4.sto MADE1:tutorial/MADE1.sto PSE:testsuite/PSE.sto 20aa:testsuite/20aa.sto
         Caudal-act:testsuite/Caudal_act.sto.gz Patched:testsuite/Patched.sto.gz SMC-N:testsuite/SMC_N.sto.gz"
  synth=("synP100 --kind protein --count 100 --length 200 --seed 2 --divergence 0.9"
         "synD30 --kind dna --count 30 --length 800 --seed 4 --divergence 0.3"
         "synP2000 --kind protein --count 2000 --length 200 --seed 6")
  parity=0
fi
names=()
for entry in $seeds; do
  name=${entry%%:*}; file=$examples/${entry#*:}
  [[ -f $file ]] || { echo "missing $file (hmmer-examples)" >&2; continue; }
  ext=${file#*.}
  cp "$file" "$name.ref.$ext"
  $score --fasta "$name.ref.$ext" >"$name.fa"
  names+=("$name")
done
for entry in "${synth[@]}"; do
  read -r name args <<<"$entry"
  # shellcheck disable=SC2086
  [[ -f $name.fa ]] || "$py" "$root/bench/accuracy/make_family.py" $args "$name"
  names+=("$name")
done
if [[ -f $family2/families2.txt ]]; then
  while read -r name size args; do
    [[ -z $name || $name == \#* || $size != small && $name != *-p2000-* ]] && continue
    seed=${name##*-s}
    (( seed % 2 == parity )) || continue
    # shellcheck disable=SC2086
    [[ -f $name.fa ]] || "$py" "$family2/make_family2.py" $args "$name"
    names+=("$name")
  done <"$family2/families2.txt"
fi

tools=(start accurate kalign mafft)
[[ -n $base ]] && tools=(base-start start base-accurate accurate kalign mafft)
printf "%-16s %5s" family seqs; for t in "${tools[@]}"; do printf " %14s" "$t"; done; echo
declare -A sp tc
for f in "${names[@]}"; do
  ref=$(ls "$f".ref.* | head -1)
  printf "%-16s %5s" "$f" "$(grep -c '^>' "$f.fa")"
  for t in "${tools[@]}"; do
    result=$f.$t.fa
    case $t in
      start) "$build/bench/zorvi_start" "$f.fa" "$result" 2>/dev/null ;;
      base-start) "$base/bench/zorvi_start" "$f.fa" "$result" 2>/dev/null ;;
      accurate|base-accurate)
        bin=$build/src/zorvi; [[ $t == base-accurate ]] && bin=$base/src/zorvi
        mkdir -p "run-$t" && cp "$f.fa" "run-$t/"
        (cd "run-$t" && "$bin" -in "$f.fa" -g 5 -accurate >/dev/null 2>&1) || true
        result=run-$t/$f.zorvi ;;
      kalign) kalign -i "$f.fa" -o "$result" >/dev/null 2>&1 || true ;;
      mafft) timeout 900 mafft --auto --quiet "$f.fa" >"$result" 2>/dev/null || true ;;
    esac
    read -r s c _ < <($score "$ref" "$result" 2>/dev/null || echo "0 0")
    sp[$f,$t]=$s; tc[$f,$t]=$c
    printf " %14s" "$s/$c"
  done
  echo
done
printf "%-22s" "mean SP/TC"
for t in "${tools[@]}"; do
  s=$(for f in "${names[@]}"; do echo "${sp[$f,$t]}"; done | awk '{x+=$1} END {printf "%.3f", x/NR}')
  c=$(for f in "${names[@]}"; do echo "${tc[$f,$t]}"; done | awk '{x+=$1} END {printf "%.3f", x/NR}')
  printf " %14s" "$s/$c"
done
echo
