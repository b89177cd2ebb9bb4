#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages needed to build, run and test the program.
# Only missing packages are installed; apt-get update runs only when something must be installed.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
  qt6-httpserver-dev qt6-websockets-dev
  libqt6serialport6
  libqt6sql6-sqlite # the tests check files with Qt SQL, a client apart from the program's own
  libgl-dev
  sqlite3 libsqlite3-dev clang-format
  libfftw3-dev libfftw3-double3
  libmuparser-dev
  libsndfile1-dev libsamplerate0-dev
  python3-numpy
  xvfb xauth xdotool
  python3-pyvisa python3-pyvisa-py
  chromium chromium-driver python3-selenium
)
# Extras: for looking at the program headless (screenshots), for the fuzz targets and the
# sanitizer build, and for building and checking the Debian package.
for extra in "$@"; do
  case "$extra" in
    --screenshot) PACKAGES+=(imagemagick) ;;
    --fuzz) PACKAGES+=(clang libclang-rt-14-dev) ;;
    --package) PACKAGES+=(dpkg-dev file desktop-file-utils appstream lintian systemd) ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  SUDO=()
else
  SUDO=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
