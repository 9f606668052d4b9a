#!/usr/bin/env bash
# Builds a release tree and runs every benchmark in bench/, printing each
# figure beside its reference from bench/reference.tsv (name<TAB>ns<TAB>note)
# and, for the object store, its times against raw SQLite on the same work
# (writes held to 2x, key reads to 1.5x, range and query-language
# queries to 5x; medians of 5 runs).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
trek_install_deps
BUILD=${TREK_BUILD_DIR:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" -j "$(nproc)"
shopt -s nullglob
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_format=json "$@" 2>/dev/null |
    perl scripts/bench-report.pl bench/reference.tsv
done
