#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the package and checks what it holds: the desktop entry, the metainfo, and the
# unpacked programs answering --version.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(./package.sh | tail -1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/tg5740.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/tg5740.metainfo.xml"
for p in tg5740 tg5740ctl tg5740-sim kd290-sim; do
  test -x "$root/usr/bin/$p"
done
version=$(sed -n 's/^project(tg5740 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
"$root/usr/bin/tg5740ctl" --version | grep -qx "tg5740ctl $version"
"$root/usr/bin/tg5740" --version | grep -qx "tg5740 $version"
test -f "$root/usr/share/icons/hicolor/48x48/apps/tg5740.png"
dpkg-deb -f "$deb" Depends
echo "package $deb checked"
