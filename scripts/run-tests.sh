#!/usr/bin/env bash
# Installs the dependencies, builds everything with a staged install root inside
# the build folder, and runs every test.
#   scripts/run-tests.sh [build-dir] [extra cmake arguments...]
# SOLVANE_CTEST_ARGS adds arguments to ctest (for example "-L threads").
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build}
shift || true
if [ "$(id -u)" = 0 ]; then bash "$src/scripts/install-deps.sh"; fi
jobs=$(nproc)
cmake -S "$src" -B "$build" -DSOLVANE_ROOT="$build/stage/opt/apps/solvane/camera" "$@"
cmake --build "$build" -j "$jobs"
cd "$build"
# shellcheck disable=SC2086 # several ctest arguments, split on purpose
ctest --output-on-failure -j "$jobs" ${SOLVANE_CTEST_ARGS:-}
