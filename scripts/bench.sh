#!/usr/bin/env bash
# Builds a release tree and runs every benchmark in bench/, printing each
# figure beside its reference from bench/reference.tsv
# (name<TAB>ns<TAB>note[<TAB>counter<=goal]) and, for the object store, its
# times against raw SQLite on the same work (writes held to 2x, key reads
# to 1.2x, range queries to 5x and query-language queries to 2x; medians of
# 5 runs); the user data layer's and trails' ratios to SQLite beside their
# goals (listing waypoints with positions 5x, reading a trail 3x, storing
# waypoints 4x). Every benchmark program stops after TREK_BENCH_LIMIT
# seconds (900 by default); one that stops so, or fails, is named and the
# others still run. The run ends with a table of every goal a benchmark
# states and every goal of bench/reference.tsv (its ratio beside its goal,
# met or missed): a benchmark that fails its own check, a program that
# stops, crashes or writes no figure, a lost wait and a reference goal no
# run measured are missed, and the script then exits 1.
#
# TREK_BENCH_PROGRAMS (a space-separated list of programs) runs those in
# place of the build's, without installing or building.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${TREK_BENCH_PROGRAMS:-}" ]; then
  read -r -a programs <<<"$TREK_BENCH_PROGRAMS"
else
  . scripts/deps.sh
  trek_install_deps
  BUILD=${TREK_BUILD_DIR:-build/release}
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$BUILD" -j "$(nproc)"
  shopt -s nullglob
  programs=("$BUILD"/bench/bench_*)
fi
REFERENCE=${TREK_BENCH_REFERENCE:-bench/reference.tsv}
filtered=
for a in "$@"; do
  case "$a" in --benchmark_filter=*) filtered=--filtered ;; esac
done
goals=$(mktemp)
trap 'rm -f "$goals"' EXIT
export TREK_BENCH_GOALS=$goals
for b in "${programs[@]}"; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  set +e
  "$b" --benchmark_format=json "$@" 2>/dev/null |
    perl scripts/bench-report.pl "$REFERENCE" "$name"
  rc=${PIPESTATUS[0]}
  set -e
  if [ "$rc" -eq 124 ]; then
    echo "!! $name passed its time limit and was stopped"
    printf 'GOAL\t%s\t-\t-\tMISSED (stopped)\t\n' "$name" >>"$goals"
  elif [ "$rc" -ne 0 ]; then
    echo "!! $name failed (status $rc)"
    printf 'GOAL\t%s\t-\t-\tMISSED (status %s)\t\n' "$name" "$rc" >>"$goals"
  fi
done
echo
perl scripts/bench-report.pl --table "$REFERENCE" "$goals" $filtered
