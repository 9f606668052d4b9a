#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers on and runs
# every test, then builds the tree again at the release optimisation level
# and runs its tests there too (TREK_RELEASE_TESTS=0 skips that pass).
# Usage: scripts/test.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
trek_install_deps
# Reference images for the JPEG decoder tests (skipped without them).
trek_fetch_refdata

# Tree rules: fixed-width types, byte order through ce/bytes.h, unique
# header names (scripts/check-types.pl says how to silence a false hit).
perl scripts/check-types.pl
# Every install or set function of a service is called by a program
# (scripts/check-installs.pl lists the deliberate exceptions).
perl scripts/check-installs.pl
# Every text a media screen loads by a constant id is in the language
# library the device installs beside it.
perl scripts/check-texts.pl
# Every path and command named in the READMEs and docs/ARCHITECTURE.md is
# true of the tree, and the two documents keep their lengths.
perl scripts/check-docs.pl

# Formatting of the files changed in the working tree and in the last
# commit, against the root .clang-format.
if command -v clang-format > /dev/null; then
  changed=$( { git diff --name-only HEAD 2>/dev/null; git diff --name-only HEAD~1 HEAD 2>/dev/null;
               git ls-files --others --exclude-standard 2>/dev/null; } |
             grep -E '\.(cpp|cc|h|hpp)$' | sort -u || true)
  unformatted=()
  for f in $changed; do
    [ -f "$f" ] || continue
    clang-format --dry-run --Werror "$f" > /dev/null 2>&1 || unformatted+=("$f")
  done
  if [ ${#unformatted[@]} -gt 0 ]; then
    echo "not formatted (run clang-format -i): ${unformatted[*]}" >&2
    exit 1
  fi
fi

BUILD=${TREK_BUILD_DIR:-build/test}
# Let ccache hit across clones in other folders (CI builds a fresh clone).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
. scripts/timing.sh
trek_timer_start
cmake -S . -B "$BUILD" -G Ninja -DTREK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
trek_timer_report configure
trek_timer_start
# The steps this build ran (ninja's last [N/M]), of all the tree's: a cold
# build runs them all.
cmake --build "$BUILD" -j "$(nproc)" | tee "$BUILD/build.log"
steps=$(grep -o '^\[[0-9]*/' "$BUILD/build.log" | tail -1 | tr -d '[/' || true)
total=$(ninja -C "$BUILD" -t commands all 2>/dev/null | wc -l || true)
trek_timer_report build "${steps:-0} of $total steps"
trek_build_check "$_trek_last_cpu" "$steps" "$total"
# Every program and library built starts (a linker fault shows here by name).
perl scripts/check-loadable.pl "$BUILD"

# Leaks are looked for once a case: in the whole programs' pass, which runs
# every case. The leak check at a process's end scans all of its memory, a
# third of a small case's run, so ctest's one process a case skips it
# (unless the run is only part of the suite, with no whole pass after it).
asan_whole=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
if [ -z "${ASAN_OPTIONS:-}" ] && [ $# -eq 0 ]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1
else
  export ASAN_OPTIONS=$asan_whole
fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ROOT=$PWD
cd "$BUILD"
# The tests' temporary folder goes with the run whatever way it ends (ctest
# empties it around its own runs; the whole programs run after).
tests_tmp=$(sed -n 's/^TREK_TEST_TMPDIR:INTERNAL=//p' CMakeCache.txt)
if [ -n "$tests_tmp" ]; then trap 'rm -rf "$tests_tmp"' EXIT; fi
# A failed case runs once more, and the first failure's output stays in the
# log; a case that passed only on its second run is named, so a flaky test
# shows instead of hiding behind the rerun.
# Most cases wait on sockets, child programs or the clock more than they
# compute: on a few cores twice as many run at once as there are cores.
# A fresh build has no record of the cases' times, so ctest would start
# them in the order they are declared and a long one could start last:
# scripts/test-costs.txt holds the long cases' seconds from an earlier run
# (ctest's own file format), so they start first. ctest keeps its own
# record from then on.
mkdir -p Testing/Temporary
[ -s Testing/Temporary/CTestCostData.txt ] ||
  cp "$ROOT/scripts/test-costs.txt" Testing/Temporary/CTestCostData.txt
cores=$(nproc)
jobs=${TREK_TEST_JOBS:-$((cores <= 4 ? 2 * cores : cores))}
# trek_ctest_twice NAME [ctest arguments...]: runs the cases in the build
# folder the shell is in, the failed ones once more; exits on a second failure.
trek_ctest_twice() {
  local name=$1 first second first_failed failed_log=Testing/Temporary/LastTestsFailed.log
  shift
  set +e
  trek_timer_start
  ctest --output-on-failure -j "$jobs" --timeout 240 "$@"
  first=$?
  trek_timer_report "$name"
  set -e
  [ $first -eq 0 ] && return 0
  [ -s "$failed_log" ] || exit $first
  first_failed=$(cut -d: -f2- "$failed_log")
  set +e
  ctest --output-on-failure --timeout 240 --rerun-failed
  second=$?
  set -e
  if [ $second -ne 0 ]; then
    echo "failed twice ($name):" >&2
    cut -d: -f2- "$failed_log" | sed 's/^/  /' >&2
    exit $second
  fi
  echo "FLAKY: passed only on a second run ($name):" >&2
  echo "$first_failed" | sed 's/^/  /' >&2
}
# A full run gives ctest only the tests that are no GoogleTest case (label
# "case"): every case runs in the whole programs' pass below, with the leak
# checks, and alone in the release pass; running each alone here as well
# cost a fifth of the command on two cores. With arguments, ctest runs the
# cases they pick, each alone.
if [ $# -eq 0 ]; then
  trek_ctest_twice tests -LE '^case$'
else
  trek_ctest_twice tests "$@"
fi
# Every test program run whole, in a shuffled order, as a person runs one.
if [ $# -eq 0 ]; then
  # One seed by default, so a run is repeatable; TREK_SHUFFLE_SEED picks another.
  trek_timer_start
  ASAN_OPTIONS=$asan_whole perl "$ROOT/scripts/whole-programs.pl" "$PWD" "$jobs" \
    "${TREK_SHUFFLE_SEED:-1}"
  trek_timer_report "whole programs"
fi

# The release pass: the tree at -O2, as the product is built, its tests run
# by ctest. Code whose result changes with the optimisation level (memory
# read before it is written, undefined behaviour) can pass at the sanitizer
# build's -Og and fail here. Line tables only and no benchmarks, so the
# second tree costs less disk and build time; without the sanitizers every
# case runs in a fraction of its time above. The test programs' own sources
# compile without optimisation (the product, and the product sources a test
# program compiles itself, stay at -O2): GoogleTest's expanded cases were
# half of this pass's build and gain nothing from the optimiser.
# TREK_RELEASE_SKIP: a ctest regular expression of cases this pass leaves out.
if [ "${TREK_RELEASE_TESTS:-1}" != 0 ]; then
  cd "$ROOT"
  RELEASE=${TREK_RELEASE_BUILD_DIR:-build/test-release}
  skip=()
  if [ -n "${TREK_RELEASE_SKIP:-}" ]; then skip=(-E "$TREK_RELEASE_SKIP"); fi
  trek_timer_start
  cmake -S . -B "$RELEASE" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREK_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib" \
    "-DCMAKE_SHARED_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib" \
    -DTREK_RELEASE_TEST_OPTIMIZE=0
  cmake --build "$RELEASE" -j "$(nproc)" | tee "$RELEASE/build.log"
  steps=$(grep -o '^\[[0-9]*/' "$RELEASE/build.log" | tail -1 | tr -d '[/' || true)
  total=$(ninja -C "$RELEASE" -t commands all 2>/dev/null | wc -l || true)
  trek_timer_report "release build" "${steps:-0} of $total steps"
  perl scripts/check-loadable.pl "$RELEASE"
  cd "$RELEASE"
  release_tmp=$(sed -n 's/^TREK_TEST_TMPDIR:INTERNAL=//p' CMakeCache.txt)
  if [ -n "$release_tmp" ]; then trap 'rm -rf "$tests_tmp" "$release_tmp"' EXIT; fi
  mkdir -p Testing/Temporary
  [ -s Testing/Temporary/CTestCostData.txt ] ||
    cp "$ROOT/scripts/test-costs.txt" Testing/Temporary/CTestCostData.txt
  trek_ctest_twice "release tests" "${skip[@]}" "$@"
fi
trek_timer_summary
