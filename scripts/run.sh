#!/usr/bin/env bash
# Installs the packages, builds and starts the program in demo mode. The program's settings
# and data stay in the build tree, so the user's own files are not touched: "DemoMode" is
# "Yes" in build/run/config/MERVAK/settings.ini and the data folder is build/run/data.
# Without a display the program says so on its first line and runs without a window (Qt's
# offscreen platform), its automation socket and bridge serving as with one, until it is
# stopped; "bash scripts/run.sh --console-demo" runs the console demo instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Only what the demo runs: the program, the bridge it starts for remote control and the
# command-line client of its automation socket (scripts/test.sh builds everything).
KVEZO_BUILD_TARGETS="Kvezo KvezoGpib kvezo-remote" bash scripts/build.sh
RUN_DIR="$PWD/build/run"
mkdir -p "$RUN_DIR/config/MERVAK" "$RUN_DIR/data"
SETTINGS="$RUN_DIR/config/MERVAK/settings.ini"
if [ ! -f "$SETTINGS" ]; then
  printf '[Kvezo]\r\nDemoMode=Yes\r\n' > "$SETTINGS"
fi
# The remote switches live in the data folder's System/Setup.dat, where the README's
# VXI-11 step changes VXI11Enabled=0 to 1: laid out once, off, in the program's own form
# (CR LF); a file there already, edited or written by the program, keeps every line.
SETUP="$RUN_DIR/data/System/Setup.dat"
if [ ! -e "$SETUP" ]; then
  mkdir -p "$RUN_DIR/data/System"
  printf '[GPIBSetup]\r\nVXI11Enabled=0\r\n' > "$SETUP"
fi
export XDG_CONFIG_HOME="$RUN_DIR/config"
export KVEZO_DATA_ROOT="$RUN_DIR/data"
exec build/bin/Kvezo "$@"
