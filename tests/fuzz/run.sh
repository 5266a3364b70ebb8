#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer for a bounded time, in a clang build of its own
# (AddressSanitizer and UndefinedBehaviorSanitizer on):
#
#   tests/fuzz/run.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET is the name of a tests/fuzz/<TARGET>_fuzz.cpp. New inputs the fuzzer finds go to
# the build folder, never into the committed corpus; an input that crashes, hangs (over the target's
# limit below) or runs out of memory is kept in tests/fuzz/crashes/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/../.."

die() { echo "run.sh: $*" >&2; exit 2; }
[ $# -ge 2 ] || die "usage: tests/fuzz/run.sh TARGET SECONDS [libFuzzer options...]"
target=$1
seconds=$2
shift 2
[ -f "tests/fuzz/${target}_fuzz.cpp" ] || die "no fuzz target '$target' (tests/fuzz/${target}_fuzz.cpp)"
# libFuzzer runs forever with a total time of 0, so only a positive bound is taken.
[[ $seconds =~ ^[1-9][0-9]*$ ]] || die "SECONDS must be a positive whole number"
command -v clang++ >/dev/null || die "needs clang++ and the libFuzzer runtime (Debian packages clang, libclang-rt-14-dev)"

# Seconds one input may take before it counts as a hang. The instrumentation makes the
# largest legal inputs of some readers (tables of 10001 rows, whole plans) take more than a
# second, although they replay in a tenth of one in a release build. A long run shares a
# busy machine, where one scheduler stall holds an input for seconds, so no limit is below
# five seconds, and the fuzzer runs in fork mode, where an input over the limit is kept
# (to be replayed: a stall looks the same) while the run goes on instead of ending there.
case $target in
  SegmentTable | ScanRangeState | CalDataState | FastIni | LossCompenFile | RippleLimit | LimitLine) limit=10 ;;
  *) limit=5 ;;
esac
# The longest input worth trying. The ini store's rules (sections, keys, values, table
# rows, code pages, every typed read and the round trip) all show within a few dozen
# lines, and a 64 KB input took half a second under the sanitizers: at 4 KB the fuzzer
# tries some fifty times as many inputs. Slowness that needs a large file (the hash chains
# of keys alike after a NUL byte) is held by its regression input, which the replay runs
# whole.
case $target in
  FastIni) max_len=4096 ;;
  *) max_len=65536 ;;
esac

build=${KVEZO_FUZZ_BUILD_DIR:-build-fuzz}
mkdir -p "$build"
# Further options go to libFuzzer before the time bound, which always comes last and wins.
# Several targets may run at once: one of them builds at a time.
(
  flock 9
  cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= \
    "-DCMAKE_CXX_FLAGS=-O1 -g" -DKVEZO_SANITIZE=ON -DKVEZO_FUZZ=ON -DKVEZO_BENCH=OFF >/dev/null
  cmake --build "$build" --target "fuzz_$target"
) 9>"$build/.build-lock"

work="$build/fuzz-corpus/$target"
crashes="tests/fuzz/crashes/$target"
mkdir -p "$work" "$crashes"
log="$build/fuzz-$target.log"
status=0
UBSAN_OPTIONS=print_stacktrace=1 \
  "$build/tests/fuzz/fuzz_$target" "$work" "tests/fuzz/corpus/$target" \
  -fork=1 -ignore_timeouts=1 -timeout="$limit" -max_len="$max_len" -artifact_prefix="$crashes/" \
  "$@" -max_total_time="$seconds" 2> >(tee "$log" >&2) || status=$?
wait  # for tee
# How far the run came, from the fork mode's last progress line
# ("#<inputs>: cov: ... oom/timeout/crash: 0/0/0 time: <s>s ..."): a run that ended early
# at a finding shows it here too.
last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
inputs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
elapsed=$(sed -nE 's/.* time: ([0-9]+)s.*/\1/p' <<<"$last")
faults=$(sed -nE 's|.*oom/timeout/crash: ([0-9/]+).*|\1|p' <<<"$last")
echo "run.sh: $target ran ${inputs:-no} inputs in ${elapsed:-?} s ($(( ${inputs:-0} / (${elapsed:-0} > 0 ? ${elapsed:-0} : 1) )) a second)," \
  "out of memory/time-outs/crashes ${faults:-?}, exit status $status" >&2
rmdir "$crashes" 2>/dev/null || echo "run.sh: inputs kept in $crashes" >&2
rmdir tests/fuzz/crashes 2>/dev/null || true
exit $status
