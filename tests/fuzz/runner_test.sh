#!/usr/bin/env bash
# The fuzz runner's own test: tests/fuzz/run.sh builds a target from a configuration of its
# own making (the fuzz build: clang, the sanitizers, libFuzzer's coverage), and its status
# tells what the run found. On RunnerProbe, whose inputs hang, stall once, run out of
# memory or crash as it is told (tests/fuzz/RunnerProbe.cpp):
#
#   tests/fuzz/runner_test.sh FOLDER
#
# FOLDER holds the build and what the runs keep; a second run reuses its build.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: runner_test.sh FOLDER" >&2; exit 2; }
folder=$(realpath -m "$1")
run="$(cd "$(dirname "$0")" && pwd)/run.sh"
mkdir -p "$folder"
export KVEZO_FUZZ_BUILD_DIR="$folder/build" KVEZO_FUZZ_CRASHES="$folder/crashes"
# The fuzzer and its replays start no program that would use it; set anyway.
export XDG_RUNTIME_DIR="$folder/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

failures=0
fail() {
  echo "runner_test.sh: FAILED: $*" >&2
  failures=$((failures + 1))
}

# Runs run.sh on the probe in `mode` for a second, with a limit on one allocation that the
# replays must keep too; sets status, log and kept (the inputs left in the crashes folder).
probe() {
  local mode=$1
  rm -rf "$KVEZO_FUZZ_CRASHES" "$folder/mark"
  log="$folder/$mode.log"
  status=0
  KVEZO_RUNNER_PROBE=$mode KVEZO_RUNNER_PROBE_MARK="$folder/mark" \
    bash "$run" RunnerProbe 1 -malloc_limit_mb=64 >"$log" 2>&1 || status=$?
  kept=()
  if [ -d "$KVEZO_FUZZ_CRASHES/RunnerProbe" ]; then
    mapfile -t kept < <(find "$KVEZO_FUZZ_CRASHES/RunnerProbe" -type f | sort)
  fi
}

# Every kept input of `prefix` is named in the run's report, and there is at least one.
names_kept() {
  local prefix=$1 what=$2 found=0 input
  for input in "${kept[@]}"; do
    [[ ${input##*/} == "$prefix"* ]] || continue
    found=1
    grep -qF "$input $what" "$log" || fail "$prefix: $input is not reported as '$what'"
  done
  [ "$found" -eq 1 ] || fail "$prefix: no input kept"
}

# The build: where run.sh's configuration does not link, nothing below runs.
probe none
if [ "$status" -ne 0 ]; then
  echo "runner_test.sh: FAILED: run.sh could not build or run a target, status $status:" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
[ ${#kept[@]} -eq 0 ] || fail "none: inputs kept by a run that found nothing: ${kept[*]}"

# mode   the run's status   what its kept inputs are reported as
cases=(
  "hang   nonzero faults again when replayed on its own"
  "oom    nonzero faults again when replayed on its own"
  "stall  zero    replays clean on its own"
  "crash  nonzero is a fault the fuzzer kept"
)
for row in "${cases[@]}"; do
  read -r mode expected what <<<"$row"
  probe "$mode"
  if [ "$expected" = zero ] && [ "$status" -ne 0 ]; then fail "$mode: status $status, expected 0"; fi
  if [ "$expected" = nonzero ] && [ "$status" -eq 0 ]; then fail "$mode: status 0, expected a failure"; fi
  case $mode in
    hang | stall) names_kept timeout- "$what" ;;
    oom) names_kept oom- "$what" ;;
    crash) names_kept crash- "$what" ;;
  esac
  [ "$failures" -eq 0 ] || { echo "--- $mode's run:" >&2; tail -n 40 "$log" >&2; }
done
[ "$failures" -eq 0 ] || exit 1
echo "runner_test.sh: the runner builds, and reports hangs, stalls, running out of memory and crashes as it should"
