#!/usr/bin/env bash
# Installs the packages, builds everything once under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test suite there, then the device session's
# threads under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each phase's wall time, so a slow machine shows where its time went.
phase_began=$SECONDS
phase_done() {
  echo "test.sh: $1 took $((SECONDS - phase_began)) s"
  phase_began=$SECONDS
}
bash scripts/install-deps.sh
phase_done install
BUILD_DIR=${KVEZO_BUILD_DIR:-build}
# One build for the tests: the sanitizers check every run, and a second, optimised build
# of the same tests would double the time on the two-core CI machine. Line tables only
# (-g1): enough for the sanitizers' stack traces. The benchmarks are built too, so they
# keep compiling; they are measured from the optimised build of scripts/build.sh. Clang
# builds them: it compiles the test programs in half GCC's time; the program's own build
# (scripts/build.sh, scripts/run.sh) stays on GCC, whose warnings -DKVEZO_WERROR=ON keeps.
# No label filter, so a test added without the label is not silently left out; any
# sanitizer report fails it. Font caches of the system's font library live until exit;
# nothing of ours is suppressed. Set before the build too: the build runs some programs.
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan-system-libraries.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
KVEZO_BUILD_DIR="$BUILD_DIR-asan" KVEZO_BUILD_TYPE=Debug KVEZO_BUILD_TARGETS= bash scripts/build.sh -DKVEZO_WERROR=ON \
  -DKVEZO_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_CXX_COMPILER=clang++
phase_done "sanitizer build"
# A test that hangs fails after a quarter of an hour instead of holding the run. Whatever a
# test started and left running fails the run (scripts/no-leftovers.py). Two tests more
# than there are cores: many of them wait (on a program's start, the demo instrument's
# pace, a child's reply); with one per core the cores idled a quarter of the time.
python3 scripts/no-leftovers.py ctest --test-dir "$BUILD_DIR-asan" --output-on-failure -j "$(($(nproc) + 2))" \
  --timeout 900
phase_done ctest
# The device session's threads under ThreadSanitizer, on the manual event loop only: Qt's
# own locks are not instrumented here and would be reported falsely. One program of a few
# batches: compiling the precompiled headers' inline code apart would cost more than it
# saves there (36 s against 23 s to build it on two cores).
cmake -S . -B "$BUILD_DIR-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DKVEZO_WERROR=ON -DKVEZO_TSAN=ON -DKVEZO_BENCH=OFF -DKVEZO_PCH_CODEGEN=OFF -DCMAKE_CXX_COMPILER=clang++
cmake --build "$BUILD_DIR-tsan" --target test_engine_session
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" python3 scripts/no-leftovers.py \
  "$BUILD_DIR-tsan/tests/engine/link/session/test_engine_session"
phase_done "ThreadSanitizer stage"
