#!/bin/bash
# torvex in a window on a real X server (Xvfb, on a display number of its own): what the
# window shows, and every road out of the run.
#
#   window_test.sh TORVEX CLOSE_WINDOW
#
# CLOSE_WINDOW ID sends the window the close request a window manager's close button
# sends. Needs Xvfb, openbox, xdotool and ImageMagick.
set -euo pipefail
# Job control: background jobs keep SIGINT, as a program started from a shell does.
set -m

torvex=$1
close_window=$2
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/xvfb.sh"
source "$(dirname "$0")/lib/band.sh"
wm=""
pid=""
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null
  [ -z "$wm" ] || kill "$wm" 2>/dev/null
}
at_exit cleanup

# Starts torvex and waits (5 s at most) for its window; sets pid and wid.
start_torvex() {  # what for
  "$torvex" </dev/null >"$work/out" 2>"$work/err" &
  pid=$!
  wait_window "$pid" && return
  gone "$pid" && fail "$1: torvex ended before its window showed: $(cat "$work/err")"
  fail "$1: no window named torvex within 5 s"
}

# Waits at most 10 s for torvex to end (it takes well under one; the slack is for a
# machine running every test at once, and for the sanitized build's leak check at the
# end); sets status.
wait_end() {
  wait_for 10 gone "$pid" || fail "$1: torvex still running after 10 s"
  status=0
  wait "$pid" || status=$?
  pid=""
}

expect_end() {  # what status
  wait_end "$1"
  [ "$status" = "$2" ] || fail "$1: status $status, expected $2; stderr: $(cat "$work/err")"
}

shot() {  # file
  import -window "$wid" "$1" || fail "cannot take a screenshot of window $wid"
}

# size: the window's width and height, as "W H".
size() { xwininfo -id "$wid" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}'; }
size_is() { [ "$(size)" = "$1" ]; }

start_x 1600x1200

# --- What the window shows -----------------------------------------------------------
start_torvex "the picture"
read -r width height < <(size)
[ "$width x $height" = "960 x 720" ] || fail "window is $width x $height, expected 960 x 720"
# lit_up: a.png, taken now, has fire in it (the count in $lit).
lit_up() {
  shot "$work/a.png"
  read -r lit wrong < <(band_pixels "$work/a.png")
  [ "$lit" -gt 100000 ]
}
# moved: b.png, taken now, differs from a.png (the count of pixels in $changed).
moved() {
  shot "$work/b.png"
  changed=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1) || true
  [ "$changed" -gt 0 ] 2>/dev/null
}
wait_for 10 lit_up || true  # the verdict just below
[ "$wrong" = 0 ] || fail "$wrong pixels are not band yellow"
[ "$lit" -gt 100000 ] || fail "only $lit pixels lit: no fire on screen"
wait_for 2 moved || fail "the picture did not change within 2 s ($changed)"

# Any window shape shows the 4:3 picture, as large as fits, with black bars around it.
#   window     picture region     bars
# resized_fault: what is wrong with r.png, taken now, if anything.
resized_fault() {
  if ! import -window "$wid" "$work/r.png"; then
    echo "cannot take a screenshot of window $wid"
    return
  fi
  local got bar
  got=$(identify -format %wx%h "$work/r.png")
  [ "$got" = "$size" ] || { echo "resized window is $got, expected $size"; return; }
  for bar in "$bar1" "$bar2"; do
    read -r lit wrong < <(band_pixels "$work/r.png" "$bar")
    [ "$lit" = 0 ] || { echo "window $size: $lit lit pixels in the bar $bar"; return; }
  done
  read -r lit wrong < <(band_pixels "$work/r.png" "$picture")
  [ "$wrong" = 0 ] ||
    { echo "window $size: $wrong pixels of the picture are not band yellow"; return; }
  [ "$lit" -gt 0 ] || echo "window $size: nothing lit in $picture"
}
redrawn() {
  fault=$(resized_fault)
  [ -z "$fault" ]
}
for row in "1200x720 960x720+120+0 120x720+0+0 120x720+1080+0" \
           "960x900 960x720+0+90 960x90+0+0 960x90+0+810" \
           "500x600 500x375+0+112 500x112+0+0 500x113+0+487"; do
  read -r size picture bar1 bar2 <<<"$row"
  xdotool windowsize "$wid" "${size%x*}" "${size#*x}"
  wait_for 5 redrawn || fail "$fault"
done

# --- Roads out -----------------------------------------------------------------------
# A key: the program reads it and ends, the window goes, and nothing was printed.
xdotool windowfocus --sync "$wid"
xdotool key space
expect_end "a key" 0
[ ! -s "$work/err" ] || fail "stderr of a normal run: $(cat "$work/err")"
[ -z "$(xdotool search --name '^torvex$' 2>/dev/null)" ] || fail "window still there after the end"

# The close button.
start_torvex "the close button"
"$close_window" "$wid"
expect_end "closing the window" 0

# Ctrl+C in the window is the console break.
start_torvex "Ctrl+C"
xdotool windowfocus --sync "$wid"
xdotool key ctrl+c
expect_end "Ctrl+C" 130

# Signals: 128 + the signal's number.
for sig in INT:130 TERM:143 HUP:129; do
  start_torvex "SIG${sig%:*}"
  kill -"${sig%:*}" "$pid"
  expect_end "SIG${sig%:*}" "${sig#*:}"
done

# Alt+Enter under a window manager: full screen and back, a host action that the
# program never sees. The window manager starts after the window shows and takes it in
# with the screen's other windows: a window mapped while openbox is still starting up
# can be left unmapped for good, with SDL waiting for it to show for ever.
start_torvex "Alt+Enter"
openbox >"$work/wm.log" 2>&1 &
wm=$!
# Managed once the window manager lists it among its clients.
managed() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qiw "$(printf '0x%x' "$wid")"; }
wait_for 5 managed || fail "the window manager did not take the window in: $(cat "$work/wm.log")"
xdotool windowfocus --sync "$wid"
for expected in "1600 1200" "960 720"; do
  xdotool key alt+Return
  wait_for 3 size_is "$expected" || fail "after Alt+Enter the window is $(size), expected $expected"
done
kill -0 "$pid" || fail "Alt+Enter ended the run"
xdotool key Escape
expect_end "Esc after Alt+Enter" 0
kill "$wm"
wait "$wm" || true
wm=""

# The X server goes away: one line on stderr and status 1.
start_torvex "the X server going away"
kill "$xvfb"
xvfb=""
expect_end "the X server going away" 1
[ "$(wc -l <"$work/err")" = 1 ] || fail "display lost: expected one line on stderr, got: $(cat "$work/err")"

# --- Nowhere to show anything: no display server, no terminal ------------------------
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR timeout 1 "$torvex" </dev/null \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" != 0 ] && [ "$status" != 124 ] || fail "no display: status $status"
[ "$(wc -l <"$work/err")" = 1 ] && grep -q '^torvex: ' "$work/err" ||
  fail "no display: expected one line from torvex on stderr, got: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "no display: output on stdout"

echo "window: all checks passed"
