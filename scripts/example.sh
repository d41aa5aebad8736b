#!/usr/bin/env bash
# Sets up and builds every program, installs them into a scratch folder, and aligns the bundled
# globin family twice: with zorvi-align to aligned FASTA, and with zorvi on 4 MPI ranks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/scripts/setup.sh"
# The tests stay configured, so that scripts/test.sh can use this build folder as it is.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVI_TESTS=ON >/dev/null
programs=(zorvi zorvi-export)
targets=$(cmake --build "$build" --target help)
if grep -qw zorvi-align <<<"$targets"; then
  programs+=(zorvi-align)
fi
cmake --build "$build" -j "$(nproc)" --target "${programs[@]}"

work=$(mktemp -d)
cmake --install "$build" --prefix "$work/zorvi" >/dev/null
bin="$work/zorvi/bin"
cp "$root/examples/globins.fa" "$work/"
cd "$work"

if [ -x "$bin/zorvi-align" ]; then
  echo "== zorvi-align globins.fa -o globins.afa"
  "$bin/zorvi-align" globins.fa -o globins.afa
  head -4 globins.afa
  echo "Aligned FASTA: $work/globins.afa"
  echo
fi

echo "== mpiexec -n 4 zorvi -in globins.fa -g 5"
mpiexec -n 4 "$bin/zorvi" -in globins.fa -g 5
echo "Report: $work/globins.zorvi"
cat globins.zorvi
echo
echo "The programs and their man pages are installed in $work/zorvi (man -l $work/zorvi/share/man/man1/zorvi.1)."
