#!/usr/bin/env bash
# Installs the dependencies, builds the product, installs it into
# /opt/apps/solvane/camera and starts the program in the background with its
# output in a log file (the script prints its path).
#   scripts/install-and-start.sh [build-dir]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/start-program.sh
. "$src/scripts/lib/start-program.sh"
require_display
build=${1:-$src/build-release}
bash "$src/scripts/install-deps.sh"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DSOLVANE_ROOT=/opt/apps/solvane/camera -DSOLVANE_BUILD_TESTS=OFF -DSOLVANE_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)"
cmake --install "$build"
echo "Installed into /opt/apps/solvane/camera."
start_with_log /opt/apps/solvane/camera/solvane-plimo-base
