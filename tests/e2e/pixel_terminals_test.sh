#!/bin/bash
# torvex in real terminals on a private X server: xterm as a VT340 (sixel), mlterm
# (sixel), kitty (its graphics protocol, on Mesa's software OpenGL), plain xterm (half
# blocks in 24-bit colour, 4:3 in its own cell shape) and tmux inside the VT340 (half
# blocks still). In each a screenshot shows a fire area of band yellow and black only,
# with many levels of yellow (over eight screenshots in 3.5 s), and the next one
# differs; a key ends torvex with status 0, and the terminal shows the shell's screen
# again with no picture left on it.
#
# usage: pixel_terminals_test.sh TORVEX
set -uo pipefail
export LC_ALL=C.UTF-8

torvex=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
xvfb=""
term_pid=""
failures=0
cleanup() {
  [[ -n $term_pid ]] && kill "$term_pid" 2>/dev/null
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($name): $*" >&2; failures=$((failures + 1)); }

# A display of our own among :180 to :199.
for n in $(seq 180 199); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset 2>"$work/xvfb.err" &
  xvfb=$!
  for _ in $(seq 100); do
    xdpyinfo -display ":$n" >/dev/null 2>&1 && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  if xdpyinfo -display ":$n" >/dev/null 2>&1; then
    export DISPLAY=":$n"
    break
  fi
  wait "$xvfb" 2>/dev/null
  xvfb=""
done
[[ -n $xvfb ]] || { echo "FAIL: no X server on :180 to :199: $(cat "$work/xvfb.err")" >&2; exit 1; }

# The terminal's shell: torvex after a moment (as a person starts it in a terminal that
# is up), its status, then a line of its own on the shell's screen.
cat >"$work/shell.sh" <<'SHELL'
cd "$1"
sleep 1
env -u DISPLAY -u WAYLAND_DISPLAY "$2" 2>err
echo $? >status.new && mv status.new status
echo "the shell again"
exec sleep 600
SHELL

shot() { import -window root "$work/$1.png"; }
# area SHOT [OTHER...]: x y width height levels others differing, of the fire in SHOT.
area() {
  local shots=()
  for s in "$@"; do shots+=("$work/$s.png"); done
  python3 "$here/lib/fire_area.py" "${shots[@]}"
}
shown() {
  shot wait
  read -r _ _ w h _ _ _ < <(area wait)
  ((w >= 320 && h >= 240))
}
wait_for() {
  local tries=$1
  shift
  while ! "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.2
  done
}

wait_for_status() {
  local tries
  for ((tries = 0; tries < 200; tries++)); do
    [[ -s $work/status ]] && return 0
    sleep 0.05
  done
  return 1
}

# run NAME LEVELS SHAPE TERMINAL...: the checks above in TERMINAL (a command that
# runs the rest of its arguments). LEVELS "palette": no more than the band palette's 64
# levels, as every pixel is one of the screen's (half blocks mix neighbours); SHAPE
# "4:3" also checks the fire area's shape.
run() {
  name=$1
  local kind=$2 shape=$3 min_levels=40
  shift 3
  rm -f "$work"/{status,err}
  "$@" bash "$work/shell.sh" "$work" "$torvex" >"$work/terminal.log" 2>&1 &
  term_pid=$!
  local before=$failures
  if ! wait_for 100 shown; then
    fail "no fire area of 320x240 on the screen: $(area wait)"
  else
    sleep 2  # the fire's levels spread as it burns up
    shot one
    local i
    for i in two three four five six seven eight; do
      sleep 0.5
      shot "$i"
    done
    local x y w h levels others differ
    read -r x y w h levels others differ < <(area one two three four five six seven eight)
    ((others == 0)) || fail "$others pixels of the ${w}x$h fire area are not band yellow or black"
    ((levels >= min_levels)) || fail "$levels levels of yellow, want $min_levels or more"
    [[ $kind != palette ]] || ((levels <= 64)) ||
      fail "$levels levels of yellow: not the screen's own pixels"
    ((differ > 0)) || fail "a second screenshot shows the same picture"
    if [[ $shape == 4:3 ]]; then
      # Within a cell across (6 pixels) of 4/3 of the height.
      ((w * 3 >= 4 * h - 18 && w * 3 <= 4 * h + 18)) || fail "fire area ${w}x$h is not 4:3"
    fi
    xdotool mousemove $((x + w / 2)) $((y + h / 2))
    local start=$EPOCHREALTIME
    xdotool key q
    wait_for_status || fail "a key did not end torvex"
    local took
    took=$(python3 -c "print(round($EPOCHREALTIME - $start, 2))")
    [[ $(cat "$work/status" 2>/dev/null) == 0 ]] ||
      fail "status $(cat "$work/status" 2>/dev/null), want 0: $(cat "$work/err")"
    [[ ! -s $work/err ]] || fail "torvex wrote to stderr: $(cat "$work/err")"
    sleep 0.5
    shot after
    local left
    read -r _ _ left _ _ _ _ < <(area after)
    ((left == 0)) || fail "the picture is still on the screen after torvex ended"
    ((failures == before)) && echo "ok: $name: ${w}x$h fire area, $levels levels, moving;" \
      "a key ended it in ${took} s and the shell's screen is back"
  fi
  kill "$term_pid" 2>/dev/null
  wait "$term_pid" 2>/dev/null
  term_pid=""
}

xterm_opts=(-geometry 80x24+0+0 -xrm 'XTerm*allowWindowOps: false')
run "xterm -ti vt340 (sixel)" palette - xterm -ti vt340 "${xterm_opts[@]}" -e
run "mlterm (sixel)" palette - mlterm --sb=false -g 80x24+0+0 -e
LIBGL_ALWAYS_SOFTWARE=1 run "kitty (graphics protocol)" palette - \
  kitty --config NONE -o confirm_os_window_close=0 -o initial_window_width=640 \
  -o initial_window_height=480 -o remember_window_size=no
run "xterm (24-bit half blocks)" mixed 4:3 xterm "${xterm_opts[@]}" -e

# tmux inside the VT340: it answers for itself, without sixel, so half blocks it is.
name="tmux in xterm -ti vt340"
sock="$work/tmux"
rm -f "$work"/{status,err}
xterm -ti vt340 "${xterm_opts[@]}" -e tmux -S "$sock" -f /dev/null new-session \
  bash "$work/shell.sh" "$work" "$torvex" >"$work/terminal.log" 2>&1 &
term_pid=$!
halves() { tmux -S "$sock" capture-pane -p 2>/dev/null | LC_ALL=C grep -q $'\xe2\x96[\x80\x84]'; }
if wait_for 100 halves; then
  echo "ok: $name: half blocks"
else
  fail "no half blocks in the pane"
fi
tmux -S "$sock" send-keys q
wait_for 50 test -s "$work/status" || fail "a key did not end torvex"
tmux -S "$sock" kill-server 2>/dev/null

exit $((failures > 0))
