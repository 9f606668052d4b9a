#!/usr/bin/env bash
# Installs what is missing, builds, then boots the emulated device on the
# demo town (device files under $DEVICE_ROOT, default ./device): the broker
# cehostd, the device host with the toolbar driver, the shell HubdeckV,
# which starts Trekmoor and the media application Sonapix from
# "Startup.xml", the drive replayed on the
# receiver. With a display it shows in the SDL2 window until closed, else
# (or with --headless) it plays a tour writing PNG snapshots to
# build/device/ and what the device played as WAV files to
# build/device/sound/; --window forces the window, whose sound plays
# through the desktop's audio.
# scripts/run.sh --demo runs the demo tool alone instead: it drives the
# navigation engine over the town and writes the map view's frames to
# build/demo/ (scripts/run.sh --demo --help lists its options).
# scripts/run.sh --uplift instead boots the demo device (under
# $DEVICE_ROOT, default ./device; its log in build/uplift/), puts the cable
# in and has the upgrade wizard update it, the receiver's firmware
# included (its package and log in $PC_ROOT/UpliftDemo, default
# ./pc/UpliftDemo): with a display in SDL2 windows for a person to click
# through, else played through headless. --uplift --unit updates a demo
# unit served by the link's device process instead (default ./uplift_device).
# scripts/run.sh --app [--window] runs the navigation application Trekmoor
# on the demo device instead, the drive replayed on its receiver port
# "COM1:": headless it plays a tour of its first screens with snapshots in
# build/trekmoor/; with --window it shows in the SDL2 window until closed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
trek_install_deps
BUILD=${TREK_BUILD_DIR:-build/release}
# Compile jobs at once: every core unless TREK_JOBS says fewer (a shared
# or small machine).
JOBS=${TREK_JOBS:-$(nproc)}
if ! [[ "$JOBS" =~ ^[1-9][0-9]*$ ]]; then
  echo "TREK_JOBS must be a number of jobs, not '$JOBS'" >&2
  exit 2
fi
# Each mode builds only the targets it runs, and says how long that took
# (the processor time halved is the first estimate on two cores).
. scripts/timing.sh
# After a build: its figures, and that every program of it starts.
trek_built() {
  trek_timer_report build
  perl scripts/check-loadable.pl "$BUILD/bin"
}
trek_timer_start
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
if [ "${1:-}" = "--uplift" ]; then
  cmake --build "$BUILD" -j "$JOBS" --target uplift_demo
  trek_built
  echo
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export TREK_DISPLAY=${TREK_DISPLAY:-sdl}; fi
  exec "$BUILD/bin/uplift_demo" "${@:2}"
fi
MODE=boot
ARGS=()
FORCED=0
for a in "$@"; do
  case "$a" in
    --app) MODE=app ;;
    --demo) MODE=demo ;;
    --window | --headless) FORCED=1; ARGS+=("$a") ;;
    *) ARGS+=("$a") ;;
  esac
done
if [ "$MODE" = boot ]; then
  # Every program and library the booted device starts or loads by name
  # (tools/trekdemo/CMakeLists.txt lists them) and the demo card's media;
  # udsdemo lists the booted device's store from the PC's side.
  cmake --build "$BUILD" -j "$JOBS" --target trekdemo_device udsdemo
  trek_built
  echo
  if [ "$FORCED" = 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then ARGS+=(--window); fi
  export TREK_SENSOR_SCRIPT=${TREK_SENSOR_SCRIPT:-$PWD/platform/devices/sensors/data/turning.csv}
  exec "$BUILD/bin/trekdemo" --boot "$BUILD/bin" "${ARGS[@]}"
fi
if [ "$MODE" = app ]; then
  # The demo tool, the program and its image pack.
  cmake --build "$BUILD" -j "$JOBS" --target trekdemo Trekmoor app_images
  trek_built
  echo
  # The simulated unit turns slowly under the compass.
  export TREK_SENSOR_SCRIPT=${TREK_SENSOR_SCRIPT:-$PWD/platform/devices/sensors/data/turning.csv}
  exec "$BUILD/bin/trekdemo" --app "$BUILD/bin/Trekmoor" "${ARGS[@]}"
fi
# Only the demo tool and the libraries it links: no tests.
cmake --build "$BUILD" -j "$JOBS" --target trekdemo
trek_built
echo
"$BUILD/bin/trekdemo" "${ARGS[@]}"
