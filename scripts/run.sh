#!/usr/bin/env bash
# Installs what is missing, builds, then runs the main job on the embedded
# default data: the demo tool drives the navigation engine over a generated
# demo town (device files under $DEVICE_ROOT, default ./device) with a
# replayed receiver and writes the map view's frames to build/demo/.
# Arguments go to the tool (scripts/run.sh --help lists them).
# scripts/run.sh --uplift instead shows the upgrade wizard updating a demo
# unit (under $DEVICE_ROOT, default ./uplift_device; its package in
# $PC_ROOT, default ./pc) in an SDL2 window.
# scripts/run.sh --app [--window] runs the navigation application Trekmoor
# on the demo device instead, the drive replayed on its receiver port
# "COM1:": headless it plays a tour of its first screens with snapshots in
# build/trekmoor/; with --window it shows in the SDL2 window until closed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
trek_install_deps
BUILD=${TREK_BUILD_DIR:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
if [ "${1:-}" = "--uplift" ]; then
  cmake --build "$BUILD" -j "$(nproc)" --target uplift_demo
  echo
  TREK_DISPLAY=${TREK_DISPLAY:-sdl} "$BUILD/bin/uplift_demo"
  exit
fi
APP=0
ARGS=()
for a in "$@"; do
  if [ "$a" = "--app" ]; then APP=1; else ARGS+=("$a"); fi
done
if [ "$APP" = 1 ]; then
  # The demo tool, the program and its image pack.
  cmake --build "$BUILD" -j "$(nproc)" --target trekdemo Trekmoor app_images
  echo
  # The simulated unit turns slowly under the compass.
  export TREK_SENSOR_SCRIPT=${TREK_SENSOR_SCRIPT:-$PWD/platform/devices/sensors/data/turning.csv}
  exec "$BUILD/bin/trekdemo" --app "$BUILD/bin/Trekmoor" "${ARGS[@]}"
fi
# Only the demo tool and the libraries it links: no tests.
cmake --build "$BUILD" -j "$(nproc)" --target trekdemo
echo
"$BUILD/bin/trekdemo" "$@"
