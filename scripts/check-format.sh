#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every C++ source of the project is formatted with .clang-format; --fix
# formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [[ ${1:-} == --fix ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}"; then
  echo "check-format: the files above are not formatted; run scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "format checked"
