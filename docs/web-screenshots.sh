#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's pictures of the web page (docs/web-page.png, docs/web-phone.png) from
# the real page in headless Chromium against tg5740ctl serve --http and the virtual instrument.
# Usage: docs/web-screenshots.sh [BUILD_DIR]   (build/ by default; built there if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
readonly COLOURS=64 # the pictures' palette, to keep the files small

./scripts/install-deps.sh --screenshot
if [[ ! -x "$build/tg5740ctl" || ! -x "$build/tg5740-sim" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target tg5740ctl tg5740-sim
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/web-screenshots.XXXXXX")"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 docs/web_screenshots.py "$build/tg5740ctl" "$build/tg5740-sim" "$work"
for picture in web-page web-phone; do
  convert "$work/$picture.png" +dither -colors "$COLOURS" "docs/$picture.png"
  echo "docs/$picture.png"
done
