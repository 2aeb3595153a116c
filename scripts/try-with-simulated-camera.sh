#!/usr/bin/env bash
# Tries the program without a camera: builds the product and the simulated
# camera (test code, never installed), installs the product and starts it with a
# simulated document camera attached, in the background with its output in a log
# file (the script prints its path). As root it installs into
# /opt/apps/solvane/camera, as another user into a staged root in the build folder.
#   scripts/try-with-simulated-camera.sh [build-dir]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/start-program.sh
. "$src/scripts/lib/start-program.sh"
require_display
build=${1:-$src/build-try}
root=/opt/apps/solvane/camera
if [ "$(id -u)" = 0 ]; then
  bash "$src/scripts/install-deps.sh"
else
  root=$build/stage/opt/apps/solvane/camera
fi
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DSOLVANE_ROOT="$root" -DSOLVANE_BUILD_TESTS=ON -DSOLVANE_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)" --target product simcam simcam-host
cmake --install "$build"
echo "Installed into $root."
start_with_log "$build/testsupport/simcam/with-simulated-camera.sh" -- "$root/solvane-plimo-base"
