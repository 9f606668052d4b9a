#!/usr/bin/env bash
# Builds every fuzz/ target with clang's libFuzzer (ASan and UBSan on) in
# build/fuzz and runs each for the given seconds (default 60), starting from
# the seeds the target writes itself. Crashing inputs are kept under
# build/fuzz/crashes/<target>/ and listed at the end; exit status 1 if any.
# Usage: scripts/fuzz.sh [seconds] [target-name-pattern]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
trek_install_deps

SECONDS_EACH=${1:-60}
PATTERN=${2:-.}
BUILD=${TREK_FUZZ_BUILD_DIR:-build/fuzz}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DTREK_FUZZ=ON -DTREK_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug > /dev/null
targets=$(ninja -C "$BUILD" -t targets all | grep -o '^fuzz/[^:]*' | sort -u | grep -E -- "$PATTERN" || true)
[ -n "$targets" ] || { echo "no fuzz targets match '$PATTERN'" >&2; exit 1; }
# shellcheck disable=SC2086
ninja -C "$BUILD" -j "${TREK_JOBS:-4}" $targets

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for t in $targets; do
  name=$(basename "$t")
  exe="$BUILD/$t"
  corpus="$BUILD/corpus/$name"
  crashes="$BUILD/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  # A target with a seed writer writes its seeds and exits; the others run
  # zero inputs here.
  TREK_FUZZ_SEEDS="$corpus" timeout 60 "$exe" -runs=0 "$corpus" > /dev/null 2>&1 || true
  # Targets that write no seeds start from one empty input.
  [ -n "$(ls -A "$corpus")" ] || : > "$corpus/empty"
  log="$BUILD/crashes/$name.log"
  printf '%-45s ' "$name"
  if "$exe" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$crashes/" -print_final_stats=1 "$corpus" > "$log" 2>&1; then
    echo "clean ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs)"
  else
    echo "CRASH"
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo
  for name in "${failed[@]}"; do
    echo "== $name: $BUILD/crashes/$name.log"
    grep -m3 -E 'ERROR:|runtime error:|SUMMARY' "$BUILD/crashes/$name.log" || true
    ls "$BUILD/crashes/$name/"* 2>/dev/null | sed 's/^/   input: /'
  done
  exit 1
fi
echo "all fuzz targets clean"
