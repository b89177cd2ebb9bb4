#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's pictures of the editor from the real program under Xvfb, driven with
# xdotool as a user would: docs/editor-memory.png ("Edit memory", a memory drawn with the
# line pen), docs/editor-signal.png ("Edit signal", a few construction points on a spline,
# after "Generate memory data"), docs/shape-dialog.png ("Memory" > "Shape or formula..." with
# a formula typed and its preview) and docs/harmonics.png ("Memory" > "Spectrum..." beside the
# editor, for a square of duty 25 % and amplitude 1600 written by the dialog). Every position
# is found on the window itself (the strip and the canvas by their colours, the option rows by
# their text), so the layout may change.
# Usage: docs/screenshots.sh [BUILD_DIR]   (build/ by default; built there if a program is missing)
# Installs what is missing (Xvfb, xdotool, ImageMagick, sqlite3) as ./run.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
build="${1:-build}"
readonly TIMEOUT_S=60  # for each awaited condition; a loaded machine starts slowly
readonly SETTLE_MS=1300 # a picture counts as final when unchanged this long (the editor's
# pending redraws run once a second)
readonly BLINK_PIXELS=40      # a text cursor is fewer pixels than that
readonly WIDTH=860 HEIGHT=600 # the editor's size in the pictures
readonly COLOURS=64           # the pictures' palette, to keep the files small

fail() {
  echo "screenshots: FAIL: $*" >&2
  if [[ -n "${DISPLAY:-}" && -n "${work:-}" ]]; then
    # SCREENSHOTS_FAILED=FILE.png keeps the whole screen at the failure.
    [[ -n "${SCREENSHOTS_FAILED:-}" ]] && import -window root "$SCREENSHOTS_FAILED" 2>/dev/null
  fi
  exit 1
}
./scripts/install-deps.sh --screenshot # what is missing of Xvfb, xdotool, ImageMagick, sqlite3
for tool in Xvfb xdotool import convert compare sqlite3 cmake; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done

program="$build/tg5740"
sim="$build/tg5740-sim"
if [[ ! -x "$program" || ! -x "$sim" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target tg5740 tg5740-sim
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tg5740-shots.XXXXXX")"
xvfb_pid=""
sim_pid=""
app_pid=""
stop() {
  if [[ -n "$1" ]]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
cleanup() {
  stop "$app_pid"
  stop "$sim_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# wait_for DESCRIPTION COMMAND...: polls until the command succeeds, fails after TIMEOUT_S.
wait_for() {
  local what="$1"
  shift
  local deadline=$((SECONDS + TIMEOUT_S))
  until "$@"; do
    ((SECONDS < deadline)) || fail "no $what after ${TIMEOUT_S} s"
    if [[ -n "$app_pid" ]] && ! kill -0 "$app_pid" 2>/dev/null; then
      tail -n 20 "$work/app.log" >&2
      fail "the program ended while waiting for $what"
    fi
    sleep 0.1
  done
}
say() { echo "screenshots: $(date +%T) $*"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

Xvfb -displayfd 3 -screen 0 1680x1050x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_written() { [[ -s "$work/display" ]]; }
wait_for "display from Xvfb" display_written
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
export HOME="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The virtual instrument on Com2, so that the program never opens a real port.
mkfifo "$work/ready"
"$sim" --link "$work/com2" >"$work/ready" &
sim_pid=$!
read -r _ <"$work/ready" || fail "the virtual instrument did not start"

# The program in a folder of its own: its defaults file is written beside it.
mkdir -p "$work/app"
cp "$program" "$work/app/tg5740"
TG5740_PORT2="$work/com2" "$work/app/tg5740" >"$work/app.log" 2>&1 &
app_pid=$!

# --- windows, keys and the mouse --------------------------------------------------------------
# A visible window of the program whose title matches the regular expression.
window_named() {
  xdotool search --all --onlyvisible --pid "$app_pid" --name "$1" 2>/dev/null | tail -n1
}
has_window() { [[ -n "$(window_named "$1")" ]]; }
no_window() { [[ -z "$(window_named "$1")" ]]; }
other_window() { local w; w="$(window_named "$1")" && [[ -n "$w" && "$w" != "$2" ]]; }
keys() { # keys WINDOW KEY...: the keys go to that window
  xdotool windowfocus --sync "$1"
  xdotool key --clearmodifiers "${@:2}"
}
# save_as TITLE PATH: a file dialog of that title takes the path, and the question whether to
# create the file (asked with the same title) is answered Yes.
save_as() {
  wait_for "\"$1\" dialog" has_window "^$1\$"
  local dialog
  dialog="$(window_named "^$1\$")"
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 5 "$2"
  xdotool key Return
  wait_for "question whether to create $(basename "$2")" other_window "^$1\$" "$dialog"
  keys "$(window_named "^$1\$")" Return
  wait_for "end of the \"$1\" dialog" no_window "^$1\$"
}
# move_to X Y: the pointer there (--sync would wait for a move that never comes if it is there).
move_to() {
  local x y
  read -r x y < <(xdotool getmouselocation --shell | awk -F= '$1 == "X" { x = $2 }
    $1 == "Y" { y = $2 } END { print x, y }')
  [[ "$x $y" == "$1 $2" ]] || xdotool mousemove --sync "$1" "$2"
}
click_at() {
  move_to "$1" "$2"
  xdotool click 1
}

# --- pictures of the editor -------------------------------------------------------------------
# The pictures are of the editor unless shot_window names another window.
shot_window=""
shot() { import -window "${shot_window:-$editor}" "$1"; }
# differ A B: how many pixels of the two pictures differ.
differ() {
  compare -metric AE "$1" "$2" null: 2>&1 >/dev/null |
    awk '{ if ($1 ~ /^[0-9.e+]+$/) printf "%d\n", $1; else print 999999 }' # not one size
}
# settled FILE: a picture of the editor that stayed the same for SETTLE_MS, but for a few
# pixels (a text cursor blinks).
settled() {
  local deadline=$((SECONDS + TIMEOUT_S)) since=0
  rm -f "$1.last.png"
  while ((SECONDS < deadline)); do
    shot "$1"
    if [[ ! -f "$1.last.png" ]] || (($(differ "$1" "$1.last.png") > BLINK_PIXELS)); then
      cp "$1" "$1.last.png"
      since="$(now_ms)"
    elif (($(now_ms) - since >= SETTLE_MS)); then
      return 0
    fi
    sleep 0.2
  done
  fail "the picture kept changing for ${TIMEOUT_S} s"
}
# box_of FILE COLOUR [TOP]: "X Y W H" of the pixels of that colour at or below row TOP.
box_of() {
  convert "$1" -alpha off -crop "+0+${3:-0}" +repage -fill black +opaque "$2" \
    -format '%@' info: 2>/dev/null | awk -F'[x+]' -v top="${3:-0}" '{ print $3, $4 + top, $1, $2 }'
}
readonly STRIP_COLOUR='rgb(255,192,128)' CANVAS_COLOUR='rgb(255,255,128)'
# runs FILE AXIS X0 Y0 W H GAP: what stands in that part of the picture, as "FROM TO" runs of
# dark pixels (text, marks) along AXIS (x or y); runs closer than GAP merge.
runs() {
  local size="$5x1!"
  [[ "$2" == y ]] && size="1x$6!"
  convert "$1" -alpha off -crop "$5x$6+$3+$4" +repage -colorspace gray -threshold 60% -negate \
    -scale "$size" txt:- | awk -F'[,:]' -v axis="$2" -v gap="$7" '
      NR > 1 {
        at = (axis == "x") ? $1 : $2
        if ($0 !~ /gray\(0\)/) { if (!on || at - last > gap) { if (on) print from, last; from = at }
                                 on = 1; last = at }
      }
      END { if (on) print from, last }'
}

# Finds the strip, the canvas and the three rows of options and boxes between them.
measure() {
  local f="$work/measure.png"
  settled "$f"
  read -r wx wy < <(xdotool getwindowgeometry --shell "$editor" |
    awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 } END { print x, y }')
  if [[ -z "${sx:-}" ]]; then # the strip's frame does not move; found before it is covered
    read -r sx sy sw sh < <(box_of "$f" "$STRIP_COLOUR")
    ((sw > 100)) || fail "no strip in the editor"
  fi
  read -r cx cy cw ch < <(box_of "$f" "$CANVAS_COLOUR" $((sy + sh + 1)))
  ((cw > 100 && ch > 100)) || fail "no canvas in the editor"
  # A row of options or boxes is taller than the edges of frames that may show.
  mapfile -t rows < <(runs "$f" y "$sx" $((sy + sh + 1)) "$sw" $((cy - sy - sh - 2)) 3 |
    awk '$2 - $1 >= 5')
  ((${#rows[@]} >= 2)) || fail "no option rows between the strip and the canvas"
}
# row_items ROW: the items of that row (0 the first) as "FROM TO" along X, window-relative.
row_items() {
  local top bottom
  read -r top bottom <<<"${rows[$1]}"
  runs "$work/measure.png" x "$sx" $((sy + sh + 1 + top)) "$sw" $((bottom - top + 1)) 20 |
    awk -v left="$sx" '{ print $1 + left, $2 + left }'
}
# click_item ROW INDEX: a click on the middle of that item (a negative index counts from the end).
click_item() {
  local items top bottom from to
  mapfile -t items < <(row_items "$1")
  local i="$2"
  ((i < 0)) && i=$((${#items[@]} + i))
  ((i >= 0 && i < ${#items[@]})) || fail "row $1 has no item $2"
  read -r from to <<<"${items[$i]}"
  read -r top bottom <<<"${rows[$1]}"
  click_at $((wx + (from + to) / 2)) $((wy + sy + sh + 1 + (top + bottom) / 2))
}
# at ADDRESS VALUE: the screen position of that point on the canvas, which shows view_start..
# view_end between its margins and -2048..+2048 between the frame's strips at the top and bottom.
at() {
  awk -v a="$1" -v v="$2" -v s="$view_start" -v e="$view_end" -v x="$((wx + cx))" \
    -v y="$((wy + cy))" -v w="$cw" -v h="$ch" \
    'BEGIN { printf "%d %d\n", x + (a - s) * (w - 1) / (e - s) + 0.5, y + (2048 - v) * (h - 1) / 4096 + 0.5 }'
}
point_to() { # point_to ADDRESS VALUE [click]: the pointer on that point, and a click there
  local x y
  read -r x y < <(at "$1" "$2")
  if [[ "${3:-}" == click ]]; then click_at "$x" "$y"; else move_to "$x" "$y"; fi
}

# value_in FILE TABLE ADDRESS: the value stored at that address.
value_in() { sqlite3 "$1" "select Value from $2 where Adr = $3" 2>/dev/null; }
# near FILE TABLE ADDRESS VALUE: the stored value lies within 40 of VALUE.
near() {
  local v
  v="$(value_in "$1" "$2" "$3")"
  [[ -n "$v" ]] && (((v - $4) * (v - $4) <= 1600))
}
finish() { # finish FILE: the settled picture, with fewer colours
  settled "$work/final.png"
  convert "$work/final.png" -alpha off +dither -colors "$COLOURS" -strip "PNG8:$1"
  echo "screenshots: $1 ($(($(stat -c %s "$1") / 1024)) KB)"
}

# --- the main window, then the editor on a settings file of its own ---------------------------
# Without a defaults file the program says it makes new ones; that box comes first.
main_or_box() { has_window "Offline" || has_window "Load default settings"; }
wait_for "main window" main_or_box
if has_window "Load default settings"; then
  keys "$(window_named "Load default settings")" Return
fi
wait_for "main window" has_window "Offline"
main="$(window_named "Offline")"

keys "$main" alt+a d # "Arbitrary" > "Editor"
save_as "Store Settings" "$work/wave.set"
wait_for "editor on wave.set" has_window "^Arbitrary Editor .*wave\.set\$"
editor="$(window_named "^Arbitrary Editor .*wave\.set\$")"
xdotool windowsize --sync "$editor" "$WIDTH" "$HEIGHT"
xdotool windowmove --sync "$editor" 40 40
measure
say "editor open"

# Drag along the whole strip, from beyond its right end to its left one: the canvas then shows
# every address. The choice is taken at the first move over the strip after the release, and
# the strip's first pixel is address 0.
strip_covered() {
  shot "$work/strip.png"
  local w
  read -r _ _ w _ < <(box_of "$work/strip.png" "$STRIP_COLOUR")
  ((w == 0))
}
y=$((wy + sy + sh / 2))
for attempt in 1 2 3; do
  xdotool mousemove --sync $((wx + sx + sw - 3)) "$y" mousedown 1
  xdotool mousemove --sync $((wx + sx + sw + 20)) "$y"
  xdotool mousemove --sync $((wx + sx + sw / 2)) "$y"
  xdotool mousemove --sync $((wx + sx - 20)) "$y" mouseup 1
  xdotool mousemove --sync $((wx + sx)) "$y"
  deadline=$((SECONDS + 5))
  until strip_covered || ((SECONDS >= deadline)); do sleep 0.2; done
  strip_covered && break
  ((attempt < 3)) || fail "the drag on the strip did not choose the whole memory"
done
move_to 1270 1010 # away from the window: the strip's tooltip would cover the options
view_start=0
view_end=4095
measure
say "the canvas shows every address"

# (a) "Edit memory": five lines with the pen "Set Point/Line", two clicks each.
corners=(5 0 1000 1600 1600 1600 2400 -1600 3300 -1600 4090 0)
for ((i = 0; i + 3 < ${#corners[@]}; i += 2)); do
  point_to "${corners[i]}" "${corners[i + 1]}" click
  point_to "${corners[i + 2]}" "${corners[i + 3]}" click
done
memory_drawn() { near "$work/wave.set" ARB4 1300 1600 && near "$work/wave.set" ARB4 2850 -1600; }
wait_for "drawn lines in the settings file" memory_drawn
say "lines drawn"
point_to 2000 600 # the crosshair and the readout on the falling line
finish "$repo/docs/editor-memory.png"

# (b) "Edit signal" on a new construction file: four points besides the two a new signal has.
click_item 0 1 # "Edit signal"
wait_for "question \"Do you want to create a new Signal?\"" has_window "^Arbitrary Editor\$"
keys "$(window_named "^Arbitrary Editor\$")" Return # Yes
save_as "New construction data" "$work/wave.con"
wait_for "editor on wave.con" has_window "^Arbitrary Editor .*wave\.con\$"
measure
points=(700 1400 1500 -1100 2500 1700 3300 -600)
for ((i = 0; i + 1 < ${#points[@]}; i += 2)); do
  point_to "${points[i]}" "${points[i + 1]}" click
done
six_points() { [[ "$(sqlite3 "$work/wave.con" 'select count(*) from ARB4' 2>/dev/null)" == 6 ]]; }
wait_for "six construction points in wave.con" six_points
measure
click_item 1 0 # "V. points": the points as red dots
dots_shown() {
  shot "$work/dots.png"
  local w
  read -r _ _ w _ < <(box_of "$work/dots.png" 'rgb(255,0,0)' $((sy + sh + 1)))
  ((w > 0))
}
wait_for "red dots on the points after a click on \"V. points\"" dots_shown
click_item 0 -1 # "Spline", the last option of the first row
keys "$editor" alt+s g # "Signal" > "Generate memory data": the editor shows the memory
wait_for "generated memory" has_window "^Arbitrary Editor .*wave\.set\$"
# The points' own addresses take their values; halfway to the first one, a straight line
# would give 700 and the spline gives more.
memory_generated() {
  near "$work/wave.set" ARB4 700 1400 && near "$work/wave.set" ARB4 2500 1700 &&
    (($(value_in "$work/wave.set" ARB4 350) > 800))
}
wait_for "generated memory in the settings file" memory_generated
measure
click_item 0 1 # back to "Edit signal": the construction file is known, nothing is asked
wait_for "editor on wave.con again" has_window "^Arbitrary Editor .*wave\.con\$"
settled "$work/signal.png" # the redraw the switch asked for, which clears the crosshair
point_to 2500 1700
finish "$repo/docs/editor-signal.png"

# (c) "Shape or formula..." in "Edit memory": a formula typed, its preview drawn.
click_item 0 0 # "Edit memory"
wait_for "editor on wave.set again" has_window "^Arbitrary Editor .*wave\.set\$"
settled "$work/memory.png"
readonly FORMULA='2047*exp(-5*x)*sin(2*pi*10*x)'
# memory_item DOWNS: "Memory" opened with its first item active, DOWNS steps down, chosen.
memory_item() {
  keys "$editor" alt+m
  local i
  for ((i = 0; i < $1; ++i)); do xdotool key Down; done
  xdotool key Return
}
readonly SHAPE_ITEM=4 HARMONICS_ITEM=5 # below "4K Signal", "16K Signal", "Import/Export CSV"
open_shape_dialog() {
  memory_item "$SHAPE_ITEM"
  wait_for "\"Shape or formula\" dialog" has_window "^Shape or formula\$"
  dialog="$(window_named "^Shape or formula\$")"
  xdotool windowmove --sync "$dialog" 40 40
}
open_shape_dialog
keys "$dialog" End Tab # the kind box has the focus: its last entry is "Formula"; then its field
xdotool key ctrl+a
xdotool type --delay 5 "$FORMULA"
# The preview is drawn when its canvas (in the canvas's colour) holds many black pixels: the
# curve of ten cycles (about 3800 in 420x280). The default formula's single cycle has about half.
black_in_preview() {
  shot_window="$dialog" shot "$work/dialog.png"
  local x y w h
  read -r x y w h < <(box_of "$work/dialog.png" "$CANVAS_COLOUR")
  ((w > 100 && h > 100)) || return 1
  convert "$work/dialog.png" -alpha off -crop "${w}x${h}+${x}+${y}" +repage -fill white \
    +opaque 'rgb(0,0,0)' -format '%[fx:int(w*h*(1-mean)+0.5)]' info:
}
preview_drawn() { (($(black_in_preview || echo 0) > 3000)); }
wait_for "the formula's preview" preview_drawn
say "formula previewed"
move_to 1670 1040
shot_window="$dialog"
finish "$repo/docs/shape-dialog.png"
shot_window=""
keys "$dialog" Return # "OK": the formula is written to the memory
wait_for "end of the dialog" no_window "^Shape or formula\$"
# At x = 1/40 (address 102.4) the sine peaks: 2047 exp(-1/8) = 1806.
formula_written() { near "$work/wave.set" ARB4 102 1806 && near "$work/wave.set" ARB4 2048 0; }
wait_for "the formula in the settings file" formula_written
say "formula written"

# (d) "Spectrum..." beside the editor, on the formula; then a square of duty 25 % written
# through the dialog, which the harmonics window follows.
measure
click_item 1 0 # "V. points" off again: the memory as a line, not as a point at every address
memory_item "$HARMONICS_ITEM"
wait_for "harmonics window" has_window "^Spectrum\$"
harmonics="$(window_named "^Spectrum\$")"
shot_window="$harmonics" settled "$work/harmonics-formula.png"
open_shape_dialog
keys "$dialog" Home Down # "Square", the second shape
# Its fields: amplitude, offset, cycles, phase, duty. Below full scale, so that the canvas
# does not show the square's top and bottom on its frame.
readonly SQUARE_AMPLITUDE=1600
xdotool key Tab ctrl+a
xdotool type --delay 5 "$SQUARE_AMPLITUDE"
xdotool key Tab Tab Tab Tab ctrl+a
xdotool type --delay 5 "25"
square_previewed() { (($(black_in_preview || echo 0) > 0)); }
wait_for "the square's preview" square_previewed
keys "$dialog" Return
wait_for "end of the dialog" no_window "^Shape or formula\$"
square_written() {
  [[ "$(value_in "$work/wave.set" ARB4 1000)" == "$SQUARE_AMPLITUDE" &&
    "$(value_in "$work/wave.set" ARB4 1100)" == "-$SQUARE_AMPLITUDE" ]]
}
wait_for "the square in the settings file" square_written
harmonics_followed() {
  shot_window="$harmonics" shot "$work/harmonics-now.png"
  (($(differ "$work/harmonics-now.png" "$work/harmonics-formula.png") > BLINK_PIXELS))
}
wait_for "the harmonics of the square" harmonics_followed
say "square written, the harmonics window follows"
# The two windows as they stand on the screen, on a plain background.
geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 }
    $1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { h = $2 } END { print x, y, w, h }'
}
read -r ex ey ew eh < <(geometry "$editor")
read -r px py pw ph < <(geometry "$harmonics")
((px >= ex + ew)) || fail "the harmonics window is not to the right of the editor"
top=$((ey < py ? ey : py))
bottom=$((ey + eh > py + ph ? ey + eh : py + ph))
shot() {
  import -window "$editor" "$work/pair-editor.png"
  import -window "$harmonics" "$work/pair-harmonics.png"
  convert -size "$((px + pw - ex))x$((bottom - top))" 'xc:rgb(224,224,224)' \
    "$work/pair-editor.png" -geometry "+0+$((ey - top))" -composite \
    "$work/pair-harmonics.png" -geometry "+$((px - ex))+$((py - top))" -composite "$1"
}
finish "$repo/docs/harmonics.png"
