#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and starts the program. Unless --no-sim is given, the
# virtual instrument is started and Com2 (the default port) points at it, and the stand-in
# oscilloscope program serves the editor's import.
set -euo pipefail
cd "$(dirname "$0")"

use_sim=1
args=()
for a in "$@"; do
  case "$a" in
    --no-sim) use_sim=0 ;;
    *) args+=("$a") ;;
  esac
done

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

sim_pid=""
scope_pid=""
cleanup() {
  for pid in "$sim_pid" "$scope_pid"; do
    if [[ -n "$pid" ]]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
}
trap cleanup EXIT INT TERM

if [[ $use_sim -eq 1 ]]; then
  simdir="$(mktemp -d "${TMPDIR:-/tmp}/tg5740-sim.XXXXXX")"
  fifo="$simdir/ready"
  mkfifo "$fifo"
  ./build/tools/tg5740-sim/tg5740-sim --link "$simdir/com2" --log "$simdir/sim.log" >"$fifo" &
  sim_pid=$!
  read -r device <"$fifo"
  echo "Virtual instrument on $device (Com2 -> $simdir/com2, log $simdir/sim.log)"
  export TG5740_PORT2="$simdir/com2"
  # The stand-in oscilloscope program, for the editor's "Import from KD290".
  ./build/tools/kd290-sim/kd290-sim --wave sine >"$simdir/kd290.out" 2>&1 &
  scope_pid=$!
  echo "Stand-in oscilloscope program serving \"kd290e\" (a sine on channel A)"
fi

./build/tg5740 "${args[@]+"${args[@]}"}"
