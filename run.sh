#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and starts the program. Unless --no-sim is given, the
# virtual instrument is started and Com2 (the default port) points at it, and the stand-in
# oscilloscope program serves the editor's import. Their temporary folder goes when the
# program ends; --keep-log keeps the virtual instrument's log and prints its path.
set -euo pipefail
cd "$(dirname "$0")"

use_sim=1
keep_log=0
args=()
for a in "$@"; do
  case "$a" in
    --no-sim) use_sim=0 ;;
    --keep-log) keep_log=1 ;;
    *) args+=("$a") ;;
  esac
done

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

sim_pid=""
scope_pid=""
simdir=""
log_file=""
cleanup() {
  for pid in "$sim_pid" "$scope_pid"; do
    if [[ -n "$pid" ]]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  if [[ -n "$simdir" ]]; then
    rm -rf "$simdir"
  fi
  if [[ -n "$log_file" ]]; then
    echo "Virtual instrument log kept: $log_file"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [[ $use_sim -eq 1 ]]; then
  simdir="$(mktemp -d "${TMPDIR:-/tmp}/tg5740-sim.XXXXXX")"
  fifo="$simdir/ready"
  mkfifo "$fifo"
  log_opt=()
  if [[ $keep_log -eq 1 ]]; then
    log_file="$(mktemp --suffix=.log "${TMPDIR:-/tmp}/tg5740-sim.XXXXXX")"
    log_opt=(--log "$log_file")
    echo "Virtual instrument log: $log_file"
  fi
  ./build/tg5740-sim --link "$simdir/com2" "${log_opt[@]+"${log_opt[@]}"}" >"$fifo" &
  sim_pid=$!
  read -r device <"$fifo"
  echo "Virtual instrument on $device (Com2 -> $simdir/com2)"
  export TG5740_PORT2="$simdir/com2"
  # The stand-in oscilloscope program, for the editor's "Import from KD290".
  ./build/kd290-sim --wave sine >"$simdir/kd290.out" 2>&1 &
  scope_pid=$!
  echo "Stand-in oscilloscope program serving \"kd290e\" (a sine on channel A)"
fi

./build/tg5740 "${args[@]+"${args[@]}"}"
