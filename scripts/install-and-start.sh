#!/usr/bin/env bash
# Installs the dependencies, builds the product, installs it into
# /opt/apps/solvane/camera and starts the program.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-release}
bash "$src/scripts/install-deps.sh"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DSOLVANE_ROOT=/opt/apps/solvane/camera -DSOLVANE_BUILD_TESTS=OFF -DSOLVANE_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)"
cmake --install "$build"
program=/opt/apps/solvane/camera/solvane-plimo-base
if [ -x "$program" ]; then
  exec "$program"
fi
echo "Installed into /opt/apps/solvane/camera."
