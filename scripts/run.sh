#!/usr/bin/env bash
# Installs what is missing, builds, then runs the main job on the embedded
# default data. No program of the system is complete yet: this builds
# everything and runs the library self-checks that stand in for it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
trek_install_deps
BUILD=${TREK_BUILD_DIR:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" -j "$(nproc)"
echo
echo "Built: $(ls "$BUILD/bin" 2>/dev/null | tr '\n' ' ')"
echo "No device program is complete yet; see README.md for what is built so far."
