#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and starts the program. Unless --no-sim is given, the
# virtual instrument is started and Com2 (the default port) points at it.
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
cleanup() {
  if [[ -n "$sim_pid" ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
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
fi

./build/tg5740 "${args[@]+"${args[@]}"}"
