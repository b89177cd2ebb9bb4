#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the shape of src/: each folder's library uses (includes from, links) only the
# folders below it, no two files use each other, only the window side links Qt Gui and Qt
# Widgets, the windowless tests and the fuzz targets link neither, and the built tg5740ctl
# (the argument, else build/tg5740ctl) loads no library of a window system, nor those of the
# network and of sound files, which only its helper tg5740ctl-full beside it loads.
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
  "wavefile:core"
  "editor_model:core"
  "editor:core ui link rules waveshape commands storage transfer harmonics wavefile editor_model"
  "remote:core link rules commands transfer"
  "scpi:core rules remote"
  "web:core rules storage wavefile remote"
  "cli:core link rules waveshape commands storage transfer wavefile remote scpi web"
  "mainwindow:core ui link rules waveshape commands storage transfer harmonics wavefile editor_model editor"
)
# Folders whose libraries end up in tg5740ctl, and the pure harmonics, waveform-file and
# editor model libraries: neither Qt Gui nor Qt Widgets there.
WIDGET_FREE=(core link rules waveshape commands storage transfer remote scpi web harmonics wavefile editor_model cli)
# Programs that open no window, with the file that links them: they must not link Qt Gui or
# Qt Widgets, not even through a library. Every fuzz target is one of them.
WINDOWLESS=(tests/CMakeLists.txt:test_editor_math tests/CMakeLists.txt:test_editor_zoom
  tests/CMakeLists.txt:test_editor_edges)
for source in fuzz/fuzz_*.cpp; do
  WINDOWLESS+=("fuzz/CMakeLists.txt:$(basename "${source%.cpp}")")
done
# Libraries of a window system that tg5740ctl must not load.
WINDOW_SYSTEM='libQt6(Gui|Widgets|OpenGL|XcbQpa)|libX11|libxcb|libEGL|libGLX|libOpenGL|libGL\.'
# Libraries only serve, memory import and memory export use: tg5740ctl hands those to
# tg5740ctl-full, so that every other run starts without them.
FULL_ONLY='libQt6(Network|HttpServer|WebSockets)|libsndfile|libsamplerate'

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

# The link lines of each folder's CMakeLists.txt, and what each library links (for the
# windowless programs below).
declare -A links=()
for dir in src/*/ tests/ tests/doubles/; do
  linked=$(tr '\n' ' ' <"$dir/CMakeLists.txt" | grep -o 'target_link_libraries([^)]*)' || true)
  while read -ra words; do
    [[ ${#words[@]} -gt 0 ]] || continue
    links[${words[0]}]="${links[${words[0]}]:-} ${words[*]:1}"
  done <<<"$(sed 's/target_link_libraries(//g; s/)/\n/g' <<<"$linked")"
done
# Everything a library or program links, itself included, through every library of the build.
closure() {
  local -A seen=()
  local todo=("$@") item
  while [[ ${#todo[@]} -gt 0 ]]; do
    item=${todo[0]}
    todo=("${todo[@]:1}")
    [[ -n ${seen[$item]:-} ]] && continue
    seen[$item]=1
    for next in ${links[$item]:-}; do
      [[ $next == PUBLIC || $next == PRIVATE || $next == INTERFACE ]] && continue
      todo+=("$next")
    done
  done
  echo "${!seen[@]}"
}
for entry in "${WINDOWLESS[@]}"; do
  lists=${entry%%:*}
  program=${entry#*:}
  if [[ $lists == tests/* ]]; then
    direct=$(sed -n "s/^tg_add_test(\($program\) LIBS \([^)]*\)).*/\2/p" "$lists")
    [[ -n $direct ]] || {
      fail "$program is not in $lists"
      continue
    }
    direct="$direct tg_test_support Qt6::Test"
  else
    direct=$(tr '\n' ' ' <"$lists" | grep -o "target_link_libraries($program [^)]*)" |
      sed "s/^target_link_libraries($program//; s/)$//; s/\b\(PUBLIC\|PRIVATE\|INTERFACE\)\b//g" |
      xargs || true)
    [[ -n $direct ]] || {
      fail "$program has no link line in $lists"
      continue
    }
  fi
  for lib in $(closure $direct); do
    if [[ $lib == Qt6::Gui || $lib == Qt6::Widgets ]]; then
      fail "$program opens no window but links $lib (through $direct)"
    fi
  done
done

# tg5740ctl itself links none of the libraries its helper tg5740ctl-full adds.
for lib in $(closure tg5740ctl); do
  if [[ $lib == tg_wavefile || $lib == tg_scpi || $lib == tg_web ]]; then
    fail "tg5740ctl links $lib, which only tg5740ctl-full may link (src/cli/CMakeLists.txt)"
  fi
done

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
  if [[ " ${WIDGET_FREE[*]} " == *" $folder "* ]] && grep -qE 'Qt6::(Widgets|Gui)' <<<"$linked"; then
    fail "src/$folder links $(grep -oE 'Qt6::(Widgets|Gui)' <<<"$linked" | head -1), but its library must need no window system"
  fi
done

ctl=${1:-build/tg5740ctl}
if [[ -x $ctl ]]; then
  full=$(dirname "$ctl")/tg5740ctl-full
  [[ -x $full ]] || fail "$full, which runs serve, memory import and export, is not beside $ctl"
  for program in "$ctl" "$full"; do
    [[ -x $program ]] || continue
    if window=$(ldd "$program" | grep -E "$WINDOW_SYSTEM" | awk '{print $1}' | xargs) &&
      [[ -n $window ]]; then
      fail "$program loads a library of a window system, which the command-line tool must not: $window"
    fi
  done
  if more=$(ldd "$ctl" | grep -E "$FULL_ONLY" | awk '{print $1}' | xargs) && [[ -n $more ]]; then
    fail "$ctl loads $more, which only tg5740ctl-full may: its commands are handed over"
  fi
  # The windowless test programs, where they are built beside it.
  for entry in "${WINDOWLESS[@]}"; do
    built=$(dirname "$ctl")/${entry%%/*}/${entry#*:}
    if [[ -x $built ]] && window=$(ldd "$built" | grep -E 'libQt6(Gui|Widgets)' | awk '{print $1}' | xargs) &&
      [[ -n $window ]]; then
      fail "$built opens no window but loads $window"
    fi
  done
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
