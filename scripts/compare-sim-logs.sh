#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the same tg5740ctl runs (identify, read, set, a 4K memory read and send, and a few
# faulty instruments) against the virtual instrument for two builds, and compares what the
# instrument received, line by line and with the port settings of each line.
#
#   scripts/compare-sim-logs.sh OLD_BUILD [NEW_BUILD]
#
# A build is a folder holding tg5740ctl and tg5740-sim (NEW_BUILD defaults to build/).
# The time stamps of the log are left out; the rest must be the same. Exit status 0 when
# every run's log is identical, 1 when one differs.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 OLD_BUILD [NEW_BUILD]" >&2
  exit 2
fi
OLD=$(cd "$1" && pwd)
NEW=$(cd "${2:-build}" && pwd)
WORK=$(mktemp -d)
# KEEP=1 keeps the runs' logs and outputs for a look.
if [[ "${KEEP:-}" == 1 ]]; then
  echo "runs in $WORK" >&2
else
  trap 'rm -rf "$WORK"' EXIT
fi

# Each run: a name, the instrument's options, and tg5740ctl's arguments (after --device).
# A run's fields are separated by "|".
RUNS=(
  "identify||identify"
  "identify-9600|--baud 9600|identify"
  "read||read"
  "read-json||read --json"
  "set|--baud 115200|--baud 115200 set frequency=1234.5 level=2 unit=vrms waveform=arb4k offset=0.1"
  "set-strict||set --strict level=30"
  "memory-send-4k|--baud 115200|--baud 115200 --pause 1 memory generate 4k sine --send"
  "memory-read-4k|--baud 115200|--baud 115200 --pause 1 --quiet memory read 4k -o @/points.csv"
  "memory-send-csv-4k|--baud 115200|--baud 115200 --pause 1 --quiet memory send 4k @/points.csv"
  "point-shift|--baud 115200 --point-shift 1|--baud 115200 --pause 1 --quiet memory read 4k -o @/bad.csv"
  "huge-frequency|--reply frq?=1e308|read"
  "silent-after|--silent-after 8|read"
  "cut-reply|--cut 4|identify"
  "wrong-id|--id TG5740-x|identify"
)

# Starts the instrument with the log at $2 and options $3..; prints its pid and device.
start_sim() {
  local sim=$1 log=$2
  shift 2
  local link="$WORK/link.$RANDOM"
  "$sim" --link "$link" --log "$log" "$@" >"$WORK/sim.out" &
  local pid=$!
  for _ in $(seq 1 100); do
    [[ -s "$WORK/sim.out" ]] && break
    sleep 0.05
  done
  echo "$pid $link"
}

run_all() {
  local build=$1 out=$2
  mkdir -p "$out"
  for run in "${RUNS[@]}"; do
    IFS='|' read -r name simopts ctlargs <<<"$run"
    local files="$out/files"
    mkdir -p "$files" "$out/home"
    local log="$out/$name.raw"
    : >"$log"
    read -r pid link < <(start_sim "$build/tg5740-sim" "$log" $simopts)
    # shellcheck disable=SC2086 # the arguments are words
    HOME="$out/home" XDG_CONFIG_HOME="$out/home" TG5740_PORT2="$link" \
      "$build/tg5740ctl" --device "$link" ${ctlargs//@/$files} \
      >"$out/$name.stdout" 2>"$out/$name.stderr" || echo "$?" >"$out/$name.status"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # What the tool printed, its device and folder named alike for both builds.
    for stream in stdout stderr; do
      sed -e "s|$link|DEVICE|g" -e "s|$out|OUT|g" "$out/$name.$stream" >"$out/$name.$stream.text"
    done
    # "STAMP [settings] line": the stamp differs from run to run. The instrument reads the
    # line's settings when it takes a line: the tool's last command ("RM0") may be taken
    # after the closing port gave the pseudo-terminal its old settings back, which the log
    # shows as another rate and "(garbled)" although the same bytes came. That line is
    # compared without its settings.
    cut -d' ' -f2- "$log" |
      sed -E '$ s/^\[[^]]*\] RM0(  \(garbled\))?$/[as the port closed] RM0/' >"$out/$name.log"
  done
}

run_all "$OLD" "$WORK/old"
run_all "$NEW" "$WORK/new"

status=0
for run in "${RUNS[@]}"; do
  name=${run%%|*}
  lines=$(wc -l <"$WORK/new/$name.log")
  if diff -u "$WORK/old/$name.log" "$WORK/new/$name.log" >"$WORK/$name.diff"; then
    printf '%-20s identical (%s lines)\n' "$name" "$lines"
  else
    printf '%-20s DIFFERS\n' "$name"
    head -n 20 "$WORK/$name.diff"
    status=1
  fi
  for stream in stdout stderr; do
    if ! diff -u "$WORK/old/$name.$stream.text" "$WORK/new/$name.$stream.text" >"$WORK/$name.$stream.diff"; then
      printf '%-20s %s DIFFERS\n' "$name" "$stream"
      head -n 20 "$WORK/$name.$stream.diff"
      status=1
    fi
  done
  if ! cmp -s "$WORK/old/$name.status" "$WORK/new/$name.status" 2>/dev/null &&
    [[ -e "$WORK/old/$name.status" || -e "$WORK/new/$name.status" ]]; then
    printf '%-20s exit status differs: %s / %s\n' "$name" \
      "$(cat "$WORK/old/$name.status" 2>/dev/null || echo 0)" \
      "$(cat "$WORK/new/$name.status" 2>/dev/null || echo 0)"
    status=1
  fi
done
# The files the runs wrote (the memory read's CSV).
if diff -r "$WORK/old/files" "$WORK/new/files" >/dev/null; then
  printf '%-20s identical\n' "files written"
else
  printf '%-20s DIFFER\n' "files written"
  status=1
fi
exit "$status"
