#!/usr/bin/env bash
# Configures and builds into build/: everything (program, tests, benchmarks), or only the
# targets KVEZO_BUILD_TARGETS names (space-separated) and what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${KVEZO_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${KVEZO_BUILD_TYPE:-RelWithDebInfo} "$@"
read -r -a targets <<<"${KVEZO_BUILD_TARGETS:-}"
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$BUILD_DIR" --target "${targets[@]}"
else
  cmake --build "$BUILD_DIR"
fi
