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
# The tree is left as it was found: the build logs go into the build folders, and the
# Python the tests run writes no byte-code caches beside its sources.
export PYTHONDONTWRITEBYTECODE=1
BUILD_DIR=${KVEZO_BUILD_DIR:-build}
# One build for the tests: the sanitizers check every run, and a second, optimised build
# of the same tests would double the time on the two-core CI machine. Line tables only
# (-g1): enough for the sanitizers' stack traces. The benchmarks are built too, so they
# keep compiling, but while the tests run (below); they are measured from the optimised
# build of scripts/build.sh. Clang builds the tests: it compiles the test programs in half
# GCC's time; the program's own build (scripts/build.sh, scripts/run.sh) stays on GCC,
# whose warnings -DKVEZO_WERROR=ON keeps.
# No label filter, so a test added without the label is not silently left out; any
# sanitizer report fails it. Font caches of the system's font library live until exit;
# nothing of ours is suppressed. Set before the build too: the build runs some programs.
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan-system-libraries.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
KVEZO_BUILD_DIR="$BUILD_DIR-asan" KVEZO_BUILD_TYPE=Debug KVEZO_BUILD_TARGETS= bash scripts/build.sh -DKVEZO_WERROR=ON \
  -DKVEZO_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_CXX_COMPILER=clang++ -DKVEZO_BENCH_IN_ALL=OFF
phase_done "sanitizer build"
# The device session's threads, the calls' own stacks and two clients' waiting calls on
# the headless program under ThreadSanitizer, on the manual event loop only: Qt's own locks
# are not instrumented here and would be reported falsely. Three programs of a few batches:
# compiling the precompiled headers' inline code apart would cost more than it saves there
# (36 s against 23 s to build the first on two cores). The waiting calls' program adds the
# model's libraries: 39 compiles, at most 2 processor minutes. They and the benchmarks are
# built while the tests run, at the lowest priority: the builds take the cores while
# the tests wait (on a program's start, the demo instrument's pace) and give them back
# at once when they don't.
background_log="$BUILD_DIR-asan/background-build.log"
own_niceness=$(nice)
(
  renice --priority 19 -p "$BASHPID" >/dev/null
  # Huge pages for the compilers' heaps, as scripts/build.sh gives them; not for the tests.
  export GLIBC_TUNABLES="glibc.malloc.hugetlb=1${GLIBC_TUNABLES:+:$GLIBC_TUNABLES}"
  cmake -S . -B "$BUILD_DIR-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DKVEZO_WERROR=ON -DKVEZO_TSAN=ON -DKVEZO_BENCH=OFF -DKVEZO_PCH_CODEGEN=OFF -DCMAKE_CXX_COMPILER=clang++
  cmake --build "$BUILD_DIR-tsan" --target test_engine_session test_platform_base test_automation_waits
  exec cmake --build "$BUILD_DIR-asan" --target bench/all
) >"$background_log" 2>&1 &
background_build=$!
# The threads of a process and of all it started, the process's first (from /proc: a
# minimal machine may have no ps).
threads_below() {
  local pending=("$1") pid
  while [ ${#pending[@]} -gt 0 ]; do
    pid=${pending[0]}
    pending=("${pending[@]:1}")
    ls "/proc/$pid/task" 2>/dev/null || true
    # shellcheck disable=SC2207  # pids: one word each
    pending+=($(cat "/proc/$pid"/task/*/children 2>/dev/null || true))
  done
}
# A test that hangs fails after a quarter of an hour instead of holding the run. Whatever a
# test started and left running fails the run (scripts/no-leftovers.py). Two tests more
# than there are cores: many of them wait (on a program's start, the demo instrument's
# pace, a child's reply); with one per core the cores idled a quarter of the time.
ctest_status=0
python3 scripts/no-leftovers.py ctest --test-dir "$BUILD_DIR-asan" --output-on-failure -j "$(($(nproc) + 2))" \
  --timeout 900 || ctest_status=$?
phase_done ctest
# With the tests done, what is left of those builds waits for nothing of ours: at the
# lowest priority any other work on the machine held it back (beside two busy loops on
# two cores it made 12 of the ThreadSanitizer build's 49 steps in the 18 minutes after the
# tests). It goes on at this script's own priority, where that may be raised (as root;
# else as it was).
for thread in $(threads_below "$background_build"); do
  renice --priority "$own_niceness" -p "$thread" >/dev/null 2>&1 || true
done
background_status=0
wait "$background_build" || background_status=$?
phase_done "the rest of the ThreadSanitizer and benchmark builds"
if [ "$background_status" -ne 0 ]; then
  echo "test.sh: the ThreadSanitizer or benchmark build failed:"
  cat "$background_log"
fi
[ "$ctest_status" -eq 0 ] && [ "$background_status" -eq 0 ] || exit 1
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" python3 scripts/no-leftovers.py \
  "$BUILD_DIR-tsan/tests/engine/link/session/test_engine_session"
# The calls' own stacks and their switches, as ThreadSanitizer is told of them.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" python3 scripts/no-leftovers.py \
  "$BUILD_DIR-tsan/tests/platform/base/test_platform_base" --gtest_filter='OwnStack*'
# Two clients' calls parked and resumed while the demo instrument's threads sweep.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" python3 scripts/no-leftovers.py \
  "$BUILD_DIR-tsan/tests/automation/waits/test_automation_waits"
phase_done "ThreadSanitizer stage"
