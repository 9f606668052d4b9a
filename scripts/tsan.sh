#!/usr/bin/env bash
# Builds the recording folders' test programs alone with ThreadSanitizer
# in build/tsan and runs them: the recorder's worker, the wave-in device
# thread, the preview painter and the camera window's counters (written on
# the recorder's thread) meet there. Exit status 1 on any report; cases
# that fail without one are named (timing under the slowdown).
# Usage: scripts/tsan.sh [gtest filter]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
trek_install_deps

FILTER=${1:-*}
BUILD=${TREK_TSAN_BUILD_DIR:-build/tsan}
# The recording folders and what they are built over.
only="media/camera;media/voxcap;tools/camera-assets;media/platform;media/pixel;media/jpeg"
only+=";media/exif;media/host;media/imageengine;media/thumbs;media/library;media/uikit"
only+=";platform/core;platform/user;platform/registry;platform/display;platform/testimages"
only+=";platform/armexec;platform/hostlink;platform/devices/power;platform/devices/backlight"
only+=";platform/devices/serial;platform/devices/audio;platform/devices/camera"
only+=";platform/extlibs/lenscam"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
. scripts/timing.sh
trek_timer_start
cmake -S . -B "$BUILD" -G Ninja -DTREK_TSAN=ON -DTREK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DTREK_ONLY="$only" > /dev/null
# The programs and, for the camera window, its recording cases only.
programs=(camera_recorder_tests camera_mp4_tests voxcap_engine_tests camera_app_tests)
declare -A filters=([camera_app_tests]="*Recording*")
ninja -C "$BUILD" -j "${TREK_JOBS:-3}" "${programs[@]}" > "$BUILD/build.log" ||
  { tail -40 "$BUILD/build.log" >&2; exit 1; }
trek_timer_report "tsan build"

# halt_on_error stops a program at its first report.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:history_size=4}
tests_tmp=$(mktemp -d)
trap 'rm -rf "$tests_tmp"' EXIT
raced=()
slow=()
trek_timer_start
for p in "${programs[@]}"; do
  exe=$(find "$BUILD" -type f -name "$p" -perm -u+x | head -1)
  [ -n "$exe" ] || { raced+=("$p (not built)"); continue; }
  f=${filters[$p]:-*}
  [ "$FILTER" = "*" ] || f=$FILTER
  log="$BUILD/$p.log"
  printf '%-28s ' "$p"
  rc=0
  TMPDIR="$tests_tmp" TREK_SYSTEM_DIR="$PWD/$BUILD/bin" TREK_SOURCE_DIR="$PWD" \
    timeout 600 "$exe" --gtest_filter="$f" --gtest_brief=1 > "$log" 2>&1 || rc=$?
  if grep -q 'ThreadSanitizer:' "$log"; then
    echo "RACE (see $log)"
    raced+=("$p")
  elif [ $rc -ne 0 ]; then
    # No report, but cases failed: the recording cases pace the virtual
    # clock against the engine's threads, which this build slows several
    # times over; scripts/test.sh holds them to their figures.
    echo "no race; cases failed under the slowdown (see $log)"
    while read -r name; do slow+=("$p: $name"); done \
      < <(sed -n 's/^\[  FAILED  \] \([^ ]*\) (.*/\1/p' "$log")
  else
    echo ok
  fi
done
trek_timer_report "tsan tests"
trek_timer_summary
if [ ${#slow[@]} -gt 0 ]; then
  echo "failed without a ThreadSanitizer report (timing under the slowdown):" >&2
  printf '  %s\n' "${slow[@]}" >&2
fi
if [ ${#raced[@]} -gt 0 ]; then
  echo "ThreadSanitizer reports: ${raced[*]}" >&2
  exit 1
fi
