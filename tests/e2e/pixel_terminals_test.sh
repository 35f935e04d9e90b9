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
source "$here/lib/common.sh"
source "$here/lib/xvfb.sh"
source "$here/lib/tmux.sh"
keep_going=1
term_pid=""
cleanup() { [[ -z $term_pid ]] || kill "$term_pid" 2>/dev/null; }
at_exit cleanup

start_x 1280x1024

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
# burnt_up: shot one shows the fire burnt up, its levels spread: 30 or more in a single
# picture (one of the burnt-up fire holds about 40, the first ones far fewer).
burnt_up() {
  shot one
  read -r _ _ _ _ levels _ _ < <(area one)
  ((levels >= 30))
}
# cleared: no fire on the screen.
cleared() {
  shot after
  read -r _ _ left _ _ _ _ < <(area after)
  ((left == 0))
}
# terminal_up: the terminal's window is mapped; then the shell in it starts torvex.
terminal_up() { xdotool search --onlyvisible --pid "$term_pid" >/dev/null 2>&1; }
start_torvex() {
  wait_for 10 terminal_up || fail "the terminal showed no window: $(cat "$work/terminal.log")"
  touch "$work/go"
}

# run NAME LEVELS SHAPE TERMINAL...: the checks above in TERMINAL (a command that
# runs the rest of its arguments). LEVELS "palette": no more than the band palette's 64
# levels, as every pixel is one of the screen's (half blocks mix neighbours); SHAPE
# "4:3" also checks the fire area's shape.
run() {
  case_name=$1
  local kind=$2 shape=$3 min_levels=40
  shift 3
  rm -f "$work"/{status,err,go}
  "$@" sh "$here/lib/in_terminal.sh" "$work" "$torvex" --hold >"$work/terminal.log" 2>&1 &
  term_pid=$!
  start_torvex
  local before=$failures
  if ! wait_for 30 shown; then
    fail "no fire area of 320x240 on the screen: $(area wait)"
  else
    # No verdict yet: the levels are counted over all eight shots below.
    wait_for 10 burnt_up
    # Then one every half second: the levels over 3.5 s of fire.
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
    wait_for 10 test -s "$work/status" || fail "a key did not end torvex"
    local took
    took=$(python3 -c "print(round($EPOCHREALTIME - $start, 2))")
    [[ $(cat "$work/status" 2>/dev/null) == 0 ]] ||
      fail "status $(cat "$work/status" 2>/dev/null), want 0: $(cat "$work/err")"
    [[ ! -s $work/err ]] || fail "torvex wrote to stderr: $(cat "$work/err")"
    wait_for 5 cleared || fail "the picture is still on the screen 5 s after torvex ended"
    ((failures == before)) && echo "ok: $case_name: ${w}x$h fire area, $levels levels, moving;" \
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
case_name="tmux in xterm -ti vt340"
new_server
rm -f "$work"/{status,err,go}
xterm -ti vt340 "${xterm_opts[@]}" -e tmux -S "$sock" -f /dev/null new-session \
  sh "$here/lib/in_terminal.sh" "$work" "$torvex" --hold >"$work/terminal.log" 2>&1 &
term_pid=$!
start_torvex
halves() { t capture-pane -p 2>/dev/null | LC_ALL=C grep -q $'\xe2\x96[\x80\x84]'; }
if wait_for 20 halves; then
  echo "ok: $case_name: half blocks"
else
  fail "no half blocks in the pane"
fi
t send-keys q
wait_for 10 test -s "$work/status" || fail "a key did not end torvex"
stop_tmux
