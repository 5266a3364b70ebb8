#!/usr/bin/env bash
# The one list of Debian packages the project needs to build, run and test.
# Every README command and CI call this; add new libraries here and nowhere else.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config mold
  # The tests' sanitizer build: clang compiles the test programs about twice as fast as
  # GCC, which the two-core CI machine counts. The Release build stays on GCC.
  clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  locales-all
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core libfontconfig-dev
  libusb-1.0-0-dev
  libasound2-dev
  zlib1g-dev
  python3 python3-numpy python3-scikit-rf
  python3-fonttools fonts-dejavu-extra
  libtirpc-dev
  # rpcbind finds its tcp and udp services by name in /etc/services (netbase), which a
  # minimal Debian lacks and rpcbind does not depend on: without it it never answers.
  # The VXI-11 controllers of the tests: liblxi (lxi-tools' library, without that GTK
  # program's 66 packages) and pyvisa-py.
  rpcbind liblxi1 python3-pyvisa-py iproute2 netbase
  umockdev libumockdev-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # Packages bring services (rpcbind) that the tests start themselves, in namespaces of
  # their own: none is started on the machine by the install.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    trap '$SUDO rm -f "$policy"' EXIT
  fi
  # On a machine made for one run (the CI's, .ci/run) dpkg need not sync every file it
  # writes: that takes a fifth off the install. A power cut during the install could leave
  # broken files, which costs such a machine nothing; elsewhere dpkg syncs as usual.
  dpkg_options=()
  [ "${KVEZO_DPKG_UNSAFE_IO:-}" = 1 ] && dpkg_options=(-o Dpkg::Options::=--force-unsafe-io)
  $SUDO apt-get install -y --no-install-recommends "${dpkg_options[@]}" "${missing[@]}"
fi
