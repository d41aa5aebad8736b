#!/usr/bin/env bash
# Sets up, builds, and aligns the bundled globin family on 4 MPI ranks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DZORVI_TESTS=OFF >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target zorvi
work=$(mktemp -d)
cp "$root/examples/globins.fa" "$work/"
cd "$work"
mpiexec -n 4 "$root/build/src/zorvi" -in globins.fa -g 5
echo "Report: $work/globins.zorvi"
cat globins.zorvi
