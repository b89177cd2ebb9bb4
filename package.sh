#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package tg5740_<version>_<arch>.deb into this folder.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh --package
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-package -j"$(nproc)"
(cd build-package && cpack -G DEB >/dev/null)
rm -f tg5740_*.deb
cp build-package/tg5740_*.deb .
ls tg5740_*.deb
