#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the shape of src/: each folder's library uses (includes from, links) only the
# folders below it, no two files use each other, only the window side links Qt Widgets, and
# the built tg5740ctl (the argument, else build/tg5740ctl) loads no widget library.
set -euo pipefail
cd "$(dirname "$0")/.."

# Bottom to top: each folder and the folders it may use. A folder may name only folders
# listed before it, so the order itself cannot hold a circle.
LAYERS=(
  "core:"
  "ui:core"
  "link:core"
  "rules:core"
  "waveshape:core"
  "commands:core link rules"
  "storage:core rules"
  "transfer:core link rules commands storage"
  "harmonics:"
  "editor:core ui link rules waveshape commands storage transfer harmonics"
  "cli:core link rules waveshape commands storage transfer"
  "mainwindow:core ui link rules waveshape commands storage transfer harmonics editor"
)
# Folders whose libraries end up in tg5740ctl, and the pure harmonics library: no widgets there.
WIDGET_FREE=(core link rules waveshape commands storage transfer harmonics cli)

failures=0
fail() {
  echo "check-layering: $*" >&2
  failures=$((failures + 1))
}

declare -A allowed=()
declare -A known=()
for entry in "${LAYERS[@]}"; do
  folder=${entry%%:*}
  for below in ${entry#*:}; do
    [[ -n ${known[$below]:-} ]] || fail "the table lets $folder use $below, which is not below it"
    allowed[$folder/$below]=1
  done
  known[$folder]=1
done
for dir in src/*/; do
  folder=$(basename "$dir")
  [[ -n ${known[$folder]:-} ]] || fail "src/$folder is not in the table of layers in $0"
done

# Where each header lives, by name; an include with a folder names it itself.
declare -A home=()
for header in src/*/*.h; do
  name=$(basename "$header")
  if [[ -n ${home[$name]:-} ]]; then
    fail "$name is in both src/${home[$name]} and src/$(basename "$(dirname "$header")"): include it with its folder"
  fi
  home[$name]=$(basename "$(dirname "$header")")
done

# One unit is a header and its source file; "uses" says which units each one includes.
declare -A uses=()
for file in src/*/*.h src/*/*.cpp; do
  folder=$(basename "$(dirname "$file")")
  unit=$folder/$(basename "${file%.*}")
  while read -r included; do
    if [[ $included == */* ]]; then
      target=${included%%/*}
      [[ -n ${known[$target]:-} ]] || continue
      name=$(basename "$included")
    else
      name=$included
      target=${home[$name]:-}
      [[ -n $target ]] || continue # a generated file (moc) or one from outside src/
    fi
    if [[ $target != "$folder" && -z ${allowed[$folder/$target]:-} ]]; then
      fail "$file includes $included from src/$target, which is not below src/$folder"
    fi
    other=$target/${name%.h}
    if [[ $other != "$unit" ]]; then
      uses[$unit]="${uses[$unit]:-} $other"
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done
for unit in "${!uses[@]}"; do
  for other in ${uses[$unit]}; do
    if [[ $unit < $other && " ${uses[$other]:-} " == *" $unit "* ]]; then
      fail "src/$unit and src/$other include each other"
    fi
  done
done

# The link lines of each folder's CMakeLists.txt.
for dir in src/*/; do
  folder=$(basename "$dir")
  lists=$dir/CMakeLists.txt
  [[ -f $lists ]] || continue
  linked=$(tr '\n' ' ' <"$lists" | grep -o 'target_link_libraries([^)]*)' || true)
  for lib in $(grep -o '\btg_[a-z]*\b' <<<"$linked" | sort -u); do
    target=${lib#tg_}
    [[ $target == "$folder" ]] && continue
    if [[ -z ${known[$target]:-} ]]; then
      continue
    fi
    if [[ -z ${allowed[$folder/$target]:-} ]]; then
      fail "src/$folder links $lib, which is not below it"
    fi
  done
  if [[ " ${WIDGET_FREE[*]} " == *" $folder "* ]] && grep -q 'Qt6::Widgets' <<<"$linked"; then
    fail "src/$folder links Qt6::Widgets, but its library is part of tg5740ctl"
  fi
done

ctl=${1:-build/tg5740ctl}
if [[ -x $ctl ]]; then
  if widgets=$(ldd "$ctl" | grep -i widgets); then
    fail "$ctl loads a widget library, which the command-line tool must not: $widgets"
  fi
elif [[ $# -gt 0 ]]; then
  fail "$ctl: no such program"
else
  echo "check-layering: no $ctl built; its libraries were not checked" >&2
fi

if [[ $failures -gt 0 ]]; then
  echo "check-layering: $failures problem(s)" >&2
  exit 1
fi
echo "layering checked"
