#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program under Xvfb, driven by the X server's own pointer (xdotool): the error box
# shown while connecting to an instrument that does not answer goes away on a click on its
# "OK", and a click on "Cancel" stops a "Read Arb. 4k".
# Usage: xvfb_clicks.sh PATH/TO/tg5740 PATH/TO/tg5740-sim
set -euo pipefail

program="$1"
sim="$2"
readonly TIMEOUT_S=90 # for each awaited condition: generous, a loaded machine starts slowly

fail() {
  echo "xvfb_clicks: FAIL: $*" >&2
  # XVFB_CLICKS_SHOT=FILE.png keeps a picture of the screen at the failure (ImageMagick).
  if [[ -n "${XVFB_CLICKS_SHOT:-}" && -n "${DISPLAY:-}" ]] && command -v import >/dev/null; then
    import -window root "$XVFB_CLICKS_SHOT" || true
  fi
  exit 1
}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/xvfb_clicks.XXXXXX")"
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

# wait_for DESCRIPTION COMMAND...: polls until the command succeeds, fails after TIMEOUT_S.
wait_for() {
  local what="$1"
  shift
  local deadline=$((SECONDS + TIMEOUT_S))
  until "$@"; do
    ((SECONDS < deadline)) || fail "no $what after ${TIMEOUT_S} s"
    sleep 0.1
  done
}

# An X server on a display nobody uses; it writes the number when it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_written() { [[ -s "$work/display" ]]; }
wait_for "display from Xvfb" display_written
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
export HOME="$work/home"
mkdir -p "$HOME"

start_sim() {
  stop "$sim_pid"
  rm -f "$work/ready"
  mkfifo "$work/ready"
  "$sim" --link "$work/com2" --log "$work/sim.log" "$@" >"$work/ready" &
  sim_pid=$!
  local device
  read -r -t "$TIMEOUT_S" device <"$work/ready" || fail "the virtual instrument did not start"
}

# Geometry of a window as X, Y, WIDTH, HEIGHT.
geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '
    $1 == "X" { x = $2 } $1 == "Y" { y = $2 } $1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { h = $2 }
    END { print x, y, w, h }'
}
click_at() {
  xdotool mousemove --sync "$1" "$2" click 1
}
# A visible window of the program whose title contains the text.
window_named() {
  xdotool search --all --onlyvisible --pid "$app_pid" --name "$1" 2>/dev/null | head -n1
}
has_window() { [[ -n "$(window_named "$1")" ]]; }
no_window() { [[ -z "$(window_named "$1")" ]]; }
# The rightmost button of a message box ("OK" in a box with one button).
click_box_button() {
  local x y w h
  read -r x y w h < <(geometry "$1")
  click_at $((x + w - 51)) $((y + h - 23))
}
log_has() { grep -q -- "$1" "$work/sim.log" 2>/dev/null; }
arp4_count() { grep -c 'arp4:' "$work/sim.log" 2>/dev/null || true; }

mkdir -p "$work/app"
cp "$program" "$work/app/tg5740" # its defaults file is written beside it
start_app() {
  stop "$app_pid"
  TG5740_PORT2="$work/com2" "$work/app/tg5740" >>"$work/app.log" 2>&1 &
  app_pid=$!
  # Without a defaults file the program says it makes new ones; that box comes first.
  main_or_box() { has_window "Offline" || has_window "Load default settings"; }
  wait_for "main window" main_or_box
  if has_window "Load default settings"; then
    click_box_button "$(window_named "Load default settings")"
    wait_for "main window after the first box" has_window "Offline"
  fi
  main="$(window_named "Offline")"
  read -r mx my mw mh < <(geometry "$main")
}

# 1. "Remote On" against a silent instrument: the error box, dismissed by a click on "OK".
start_sim --silent
start_app
click_at $((mx + 16)) $((my + 285))
wait_for "\"ID?\" at the instrument after a click on \"Remote On\"" log_has "ID?"
wait_for "\"Serial - Error\" box" has_window "Serial - Error"
click_box_button "$(window_named "Serial - Error")"
wait_for "end of the \"Serial - Error\" box after a click on its OK (the click was ignored)" \
  no_window "Serial - Error"
echo "xvfb_clicks: the error box during connecting went away on a click"

# 2. A 4K read from an instrument that answers slowly, stopped by a click on "Cancel".
start_sim --line-speed
start_app
click_at $((mx + 16)) $((my + 285))
wait_for "connection (\"Unit:\" in the title)" has_window "Unit:"
popup_open() { (($(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l) > 1)); }
read_started() {
  # Clicks while the connection still reads the settings are ignored, so try again.
  if ! popup_open; then
    click_at $((mx + 79)) $((my + 8)) # "Arbitrary"
    local deadline=$((SECONDS + 2))
    until popup_open || ((SECONDS >= deadline)); do sleep 0.05; done
    popup_open || return 1
  fi
  click_at $((mx + 115)) $((my + 29)) # "Read Arb. 4k"
  local deadline=$((SECONDS + 2))
  until log_has 'arp4:' || ((SECONDS >= deadline)); do sleep 0.05; done
  log_has 'arp4:'
}
wait_for "\"Read Arb. 4k\" at the instrument" read_started
reading_a_while() { (($(arp4_count) >= 50)); }
wait_for "50 points read" reading_a_while
click_at $((mx + mw - 50)) $((my + mh - 56)) # "Cancel"
# Once the read has stopped the program takes clicks again: "Read" asks for the settings.
read_taken() {
  (($(arp4_count) < 4096)) || fail "the read ran to its end: the click on Cancel was ignored"
  if tail -n1 "$work/sim.log" | grep -q 'arp4:'; then
    click_at $((mx + 160)) $((my + 285)) # "Read"
    return 1
  fi
}
wait_for "stop of the read after a click on Cancel" read_taken
echo "xvfb_clicks: Cancel stopped the read after $(arp4_count) of 4096 points"
