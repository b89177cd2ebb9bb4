#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the package and checks what it holds: Debian's lintian finds no error and no warning;
# the desktop entry, the metainfo, the copyright file and changelog, the compressed manual
# pages, the description, and the unpacked programs answering --version.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(./package.sh | tail -1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
# Any error or warning of Debian's checks fails this one.
lintian --fail-on error,warning "$deb"
desktop-file-validate "$root/usr/share/applications/tg5740.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/tg5740.metainfo.xml"
for p in tg5740 tg5740ctl tg5740-sim kd290-sim; do
  test -x "$root/usr/bin/$p"
done
version=$(sed -n 's/^project(tg5740 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
"$root/usr/bin/tg5740ctl" --version | grep -qx "tg5740ctl $version"
# The helper that runs serve, memory import and export for tg5740ctl, where it looks for it.
"$root/usr/libexec/tg5740/tg5740ctl-full" --version | grep -qx "tg5740ctl $version"
"$root/usr/bin/tg5740" --version | grep -qx "tg5740 $version"
"$root/usr/bin/tg5740-sim" --version | grep -qx "tg5740-sim $version"
"$root/usr/bin/kd290-sim" --version | grep -qx "kd290-sim $version"
copyright="$root/usr/share/doc/tg5740/copyright"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
grep -qx 'License: MIT' "$copyright"
grep -q 'Permission is hereby granted, free of charge' "$copyright"
# The changelog of a native package, its newest entry the version being packaged.
changelog="$root/usr/share/doc/tg5740/changelog.gz"
gzip -dc "$changelog" | cmp -s - packaging/changelog
test "$(dpkg-parsechangelog -l packaging/changelog -S Version)" = "$version" || {
  echo "packaging/changelog has no entry for $version" >&2
  exit 1
}
for page in packaging/man/*.1; do
  name=$(basename "$page")
  gzip -dc "$root/usr/share/man/man1/$name.gz" | cmp -s - "$page"
  test ! -e "$root/usr/share/man/man1/$name"
done
if dpkg-deb -f "$deb" Description | grep -q ';'; then
  echo "stray ';' in the description" >&2
  exit 1
fi
test -f "$root/usr/share/icons/hicolor/48x48/apps/tg5740.png"
# The SCPI server's unit template, as systemd itself reads it: an instance for a device.
unit="$root/lib/systemd/system/tg5740-scpi@.service"
test -f "$unit"
units=$(mktemp -d)
sed "s#/usr/bin/tg5740ctl#$root/usr/bin/tg5740ctl#" "$unit" >"$units/tg5740-scpi@.service"
ln -s "tg5740-scpi@.service" "$units/tg5740-scpi@ttyUSB0.service"
# It says what it ignores and still succeeds: any word from it fails the check.
said=$(cd "$units" && SYSTEMD_UNIT_PATH="$units:" systemd-analyze verify --man=no \
  "$units/tg5740-scpi@ttyUSB0.service" 2>&1)
rm -rf "$units"
if [[ -n $said ]]; then
  echo "systemd-analyze verify on tg5740-scpi@.service: $said" >&2
  exit 1
fi
# Every picture the installed README links to is installed beside it.
for picture in $(grep -o 'docs/[A-Za-z0-9_.-]*\.png' README.md | sort -u); do
  test -f "$root/usr/share/doc/tg5740/$picture" || {
    echo "the package lacks $picture, which the README shows" >&2
    exit 1
  }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"
# The harmonics' transform is FFTW's shared library.
grep -q 'libfftw3-double3' <<<"$depends"
# Formulas are evaluated by muparser, a shared library the package must pull in.
if ! grep -q 'libmuparser' <<<"$depends"; then
  echo "the package does not depend on muparser" >&2
  exit 1
fi
# Waveform files are read through libsndfile and fitted by libsamplerate, both shared.
for library in libsndfile1 libsamplerate0; do
  if ! grep -q "$library" <<<"$depends"; then
    echo "the package does not depend on $library" >&2
    exit 1
  fi
done
echo "package $deb checked"
