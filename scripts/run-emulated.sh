#!/usr/bin/env bash
# Installs the packages, builds the program and the emulated analyzer, and starts the
# program, not in demo mode, on an analyzer emulated behind the kernel's USB interface
# (umockdev): it arrives cold, takes its firmware, comes back warm and sweeps a known
# network at the instrument's pace. Settings, configuration, firmware images and data live
# in build/run-emulated, so the user's own files are not touched. On the display when there
# is one, else offscreen. Options go to the emulator: --row N, --pace REPLIES_PER_SECOND,
# --unplug-after SECONDS, --replug-after SECONDS (after the unplug).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=${KVEZO_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build build --target Kvezo kvezo-remote kvezo-emulated-analyzer
exec build/bin/kvezo-emulated-analyzer --folder "$PWD/build/run-emulated" "$@"
