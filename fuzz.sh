#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) and runs each for
# SECONDS (60 unless given), all at once. New corpus entries go to build-fuzz/corpus/NAME,
# seeded from fuzz/seeds/NAME; a crash leaves its input in fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")"
seconds="${1:-60}"
./scripts/install-deps.sh --fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=OFF -DTG5740_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
mapfile -t targets < <(grep -E '^[a-z_]+$' fuzz/targets.txt)
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"
mkdir -p fuzz/crashes
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  ./build-fuzz/fuzz/fuzz_"$t" "build-fuzz/corpus/$t" "fuzz/seeds/$t" \
    -max_total_time="$seconds" -max_len=262144 -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="fuzz/crashes/$t-" -print_final_stats=1 \
    >"build-fuzz/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz_${targets[$i]}: $(grep -E 'stat::number_of_executed_units' "build-fuzz/${targets[$i]}.log" | tail -1 | awk '{print $2}') runs, no finding"
  else
    echo "fuzz_${targets[$i]}: FOUND A PROBLEM, see build-fuzz/${targets[$i]}.log and fuzz/crashes/"
    status=1
  fi
done
exit $status
