#!/usr/bin/env bash
# Installs the packages, builds and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${KVEZO_BUILD_DIR:-build}
KVEZO_BUILD_DIR="$BUILD_DIR" bash scripts/build.sh -DKVEZO_WERROR=ON
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer: no label
# filter, so a test added without the label is not silently left out; any report fails it.
# Font caches of the system's font library live until exit; nothing of ours is suppressed.
# Set before the build too: the build lists the tests of each suite by running it.
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan-system-libraries.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
KVEZO_BUILD_DIR="$BUILD_DIR-asan" KVEZO_BUILD_TYPE=Debug bash scripts/build.sh -DKVEZO_WERROR=ON -DKVEZO_SANITIZE=ON -DKVEZO_BENCH=OFF
ctest --test-dir "$BUILD_DIR-asan" --output-on-failure -j "$(nproc)"
# The device session's threads under ThreadSanitizer, on the manual event loop only: Qt's
# own locks are not instrumented here and would be reported falsely.
cmake -S . -B "$BUILD_DIR-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVEZO_WERROR=ON -DKVEZO_TSAN=ON -DKVEZO_BENCH=OFF
cmake --build "$BUILD_DIR-tsan" --target test_engine_session
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$BUILD_DIR-tsan/tests/engine/link/session/test_engine_session"
