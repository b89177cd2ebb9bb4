#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds in release mode and runs the benchmarks. Timings are noisy: CI never runs this.
# Each benchmark prints its figures as "@result" lines (name, program ms, anchor ms, goal);
# at the end they come together in one table.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
status=0
for b in build-bench/bench/bench_*; do
  [[ -f "$b" && -x "$b" ]] || continue
  echo "== $(basename "$b")"
  set +e
  "$b" | tee -a "$results" | grep --line-buffered -v '^@result'
  rc=${PIPESTATUS[0]}
  set -e
  [[ $rc -eq 0 ]] || status=1
done

echo
awk -F'\t' '
  function fmt(ms) { return ms >= 1000 ? sprintf("%.0f", ms) : sprintf("%.2f", ms) }
  BEGIN {
    printf "%-40s %10s %10s %7s %12s %5s\n", "figure", "program ms", "anchor ms", "ratio", "goal", "met"
  }
  $1 == "@result" {
    name = $2; ms = $3 + 0; anchor = $4 + 0; goal = $5
    ratio = anchor > 0 ? sprintf("%.2f", ms / anchor) : "-"
    met = "-"
    if (goal ~ /^ratio<=/) {
      limit = substr(goal, 8) + 0
      met = (anchor > 0 && ms / anchor <= limit) ? "yes" : "NO"
    } else if (goal ~ /^ms<=/) {
      limit = substr(goal, 5) + 0
      met = ms <= limit ? "yes" : "NO"
    }
    shown = anchor > 0 ? fmt(anchor) : "-"
    printf "%-40s %10s %10s %7s %12s %5s\n", name, fmt(ms), shown, ratio, goal, met
  }' "$results"
exit $status
