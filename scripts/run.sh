#!/usr/bin/env bash
# Installs the packages, builds and starts the program in demo mode.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec build/ui/Kvezo --demo "$@"
