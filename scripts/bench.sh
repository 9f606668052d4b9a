#!/usr/bin/env bash
# Builds a release tree and runs every benchmark in bench/, printing each
# figure beside its reference from bench/reference.tsv (name<TAB>ns<TAB>note)
# and, for the object store, its times against raw SQLite on the same work
# (writes held to 2x, key reads to 1.2x, range queries to 5x and
# query-language queries to 2x; medians of 5 runs); the user data layer's and trails'
# ratios to SQLite beside their goals (listing waypoints with positions 5x,
# reading a trail 3x, storing waypoints 4x). Every benchmark program stops
# after TREK_BENCH_LIMIT seconds (900 by default); one that stops so, or
# fails, is named and the others still run. The run ends with a table of
# every goal a benchmark states (its ratio beside its goal, met or
# missed; a lost wait misses), a program stopped or failed counting as
# missed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
trek_install_deps
BUILD=${TREK_BUILD_DIR:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" -j "$(nproc)"
shopt -s nullglob
goals=$(mktemp)
trap 'rm -f "$goals"' EXIT
export TREK_BENCH_GOALS=$goals
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  set +e
  "$b" --benchmark_format=json "$@" 2>/dev/null |
    perl scripts/bench-report.pl bench/reference.tsv
  rc=${PIPESTATUS[0]}
  set -e
  if [ "$rc" -eq 124 ]; then
    echo "!! $(basename "$b") passed its time limit and was stopped"
    printf 'GOAL\t%s\t-\t-\tMISSED (stopped)\n' "$(basename "$b")" >>"$goals"
  elif [ "$rc" -ne 0 ]; then
    echo "!! $(basename "$b") failed (status $rc)"
    printf 'GOAL\t%s\t-\t-\tMISSED (status %s)\n' "$(basename "$b")" "$rc" >>"$goals"
  fi
done
echo
echo "== goals: $(grep -c $'\tmet$' "$goals" || true) met, $(grep -c $'\tMISSED' "$goals" || true) missed"
printf '%-66s %8s %8s  %s\n' benchmark ratio goal verdict
awk -F'\t' '{ printf "%-66s %8s %8s  %s\n", $2, $3, $4, $5 }' "$goals"
