#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer for a bounded time, in a clang build of its own
# (AddressSanitizer and UndefinedBehaviorSanitizer on):
#
#   tests/fuzz/run.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET is the name of a tests/fuzz/<TARGET>_fuzz.cpp. New inputs the fuzzer finds go to
# the build folder, never into the committed corpus; an input that crashes, hangs (over the target's
# limit below) or runs out of memory is kept in tests/fuzz/crashes/TARGET/.
#
# The run ends with status 0 only when it found nothing: each input it kept for a time-out
# or for running out of memory is replayed once on its own, with the same limits; one that
# faults again, and any crash, make the status non-zero and are named. An input that
# replays clean was held up by the machine rather than by the target ("probable stall") and
# fails nothing.
#
# KVEZO_FUZZ_BUILD_DIR (build-fuzz) and KVEZO_FUZZ_CRASHES (tests/fuzz/crashes) move the
# build and the kept inputs elsewhere (the runner's own test does).
set -euo pipefail
cd "$(dirname "$0")/../.."

die() { echo "run.sh: $*" >&2; exit 2; }
[ $# -ge 2 ] || die "usage: tests/fuzz/run.sh TARGET SECONDS [libFuzzer options...]"
target=$1
seconds=$2
shift 2
# RunnerProbe is no reader: it faults on purpose for the runner's own test.
[ -f "tests/fuzz/${target}_fuzz.cpp" ] || [ "$target" = RunnerProbe ] ||
  die "no fuzz target '$target' (tests/fuzz/${target}_fuzz.cpp)"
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
# Configured once: the build itself configures again when a CMakeLists.txt changes.
configure=(-G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=-O1 -g"
  -DKVEZO_SANITIZE=ON -DKVEZO_FUZZ=ON -DKVEZO_BENCH=OFF)
(
  flock 9
  if [ ! -f "$build/build.ninja" ] || [ "$(cat "$build/.run-configure" 2>/dev/null)" != "${configure[*]}" ]; then
    cmake -S . -B "$build" "${configure[@]}" >/dev/null
    echo "${configure[*]}" >"$build/.run-configure"
  fi
  cmake --build "$build" --target "fuzz_$target"
) 9>"$build/.build-lock"

work="$build/fuzz-corpus/$target"
crashes_root=${KVEZO_FUZZ_CRASHES:-tests/fuzz/crashes}
crashes="$crashes_root/$target"
mkdir -p "$work" "$crashes"
corpora=("$work")
[ -d "tests/fuzz/corpus/$target" ] && corpora+=("tests/fuzz/corpus/$target")
log="$build/fuzz-$target.log"
fuzzer="$build/tests/fuzz/fuzz_$target"
# What this run keeps is what is newer than this mark (an input kept before, found again,
# is written anew).
began="$build/.fuzz-$target.began"
: >"$began"
# The limits a replay must run under too: the target's, and those the caller gave.
limits=(-timeout="$limit")
for option in "$@"; do
  case $option in -timeout=* | -rss_limit_mb=* | -malloc_limit_mb=*) limits+=("$option") ;; esac
done
status=0
UBSAN_OPTIONS=print_stacktrace=1 \
  "$fuzzer" "${corpora[@]}" \
  -fork=1 -ignore_timeouts=1 -timeout="$limit" -max_len="$max_len" -artifact_prefix="$crashes/" \
  "$@" -max_total_time="$seconds" 2> >(tee "$log" >&2) || status=$?
wait  # for tee

# Each kept input of this run: a crash fails the run as it is; a time-out or running out of
# memory fails it only when the input does it again on its own.
found=()
stalls=()
while IFS= read -r -d '' input; do
  case ${input##*/} in
    timeout-* | oom-*)
      replay_status=0
      UBSAN_OPTIONS=print_stacktrace=1 "$fuzzer" "${limits[@]}" "$input" >"$build/fuzz-$target.replay.log" 2>&1 ||
        replay_status=$?
      if [ "$replay_status" -ne 0 ]; then
        found+=("$input")
        echo "run.sh: $input faults again when replayed on its own (exit status $replay_status):" >&2
        grep -E '^==[0-9]+== ?ERROR|^(==[0-9]+== )?ERROR: libFuzzer' "$build/fuzz-$target.replay.log" >&2 || true
      else
        stalls+=("$input")
        echo "run.sh: $input replays clean on its own: a probable stall of the machine, not a finding" >&2
      fi
      ;;
    *)
      found+=("$input")
      echo "run.sh: $input is a fault the fuzzer kept (a crash, a leak, a broken check)" >&2
      ;;
  esac
done < <(find "$crashes" -maxdepth 1 -type f -newer "$began" -print0 | sort -z)
# How far the run came, from the fork mode's last progress line
# ("#<inputs>: cov: ... oom/timeout/crash: 0/0/0 time: <s>s ..."): a run that ended early
# at a finding shows it here too.
last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
inputs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
elapsed=$(sed -nE 's/.* time: ([0-9]+)s.*/\1/p' <<<"$last")
faults=$(sed -nE 's|.*oom/timeout/crash: ([0-9/]+).*|\1|p' <<<"$last")
# The fork mode ends with the status of its last job: a crash's (77), which stands, but also
# a time-out's (70) or running out of memory's (71) when the last job ended in one it was
# told to ignore, and 0 after earlier ones. Those two are judged by their replays instead
# (unless nothing was kept to replay); a finding makes the status 1.
if { [ "$status" -eq 70 ] || [ "$status" -eq 71 ]; } && [ $((${#found[@]} + ${#stalls[@]})) -gt 0 ]; then
  status=0
fi
if [ "$status" -eq 0 ] && [ ${#found[@]} -gt 0 ]; then status=1; fi
echo "run.sh: $target ran ${inputs:-no} inputs in ${elapsed:-?} s ($(( ${inputs:-0} / (${elapsed:-0} > 0 ? ${elapsed:-0} : 1) )) a second)," \
  "out of memory/time-outs/crashes ${faults:-?}, findings ${#found[@]}, probable stalls ${#stalls[@]}," \
  "exit status $status" >&2
rmdir "$crashes" 2>/dev/null || echo "run.sh: inputs kept in $crashes" >&2
rmdir "$crashes_root" 2>/dev/null || true
exit $status
