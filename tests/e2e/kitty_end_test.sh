#!/bin/bash
# torvex in kitty on a private X server (Mesa's software OpenGL), through shared memory:
# the fire is drawn; ended by a key or by SIGTERM, torvex leaves kitty nothing to
# complain of (no stray string terminator, no end of a synchronized update never begun,
# both of which kitty logs) and no shared memory object of its own behind.
#
# usage: kitty_end_test.sh TORVEX
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
keep_going=1
export LC_ALL=C.UTF-8

torvex=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
term_pid=""
cleanup() {
  [[ -n $term_pid ]] && kill "$term_pid" 2>/dev/null
}
at_exit cleanup
source "$here/lib/xvfb.sh"
start_x 1600x1200

lit() {
  import -window root "$work/shot.png" 2>/dev/null || return 1
  local w h
  read -r _ _ w h _ _ _ < <(python3 "$here/lib/fire_area.py" "$work/shot.png")
  ((w >= 320 && h >= 240))
}

# run NAME WANT HOW: the fire in kitty, ended HOW (key or a signal's name) with WANT.
run() {
  case_name=$1
  local want=$2 how=$3 before=$failures
  rm -f "$work"/{status,err,pid}
  LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o confirm_os_window_close=0 \
    -o initial_window_width=640 -o initial_window_height=480 -o remember_window_size=no \
    sh "$here/lib/in_terminal.sh" "$work" "$torvex" >"$work/kitty.log" 2>&1 &
  term_pid=$!
  wait_for 20 lit || fail "no fire"
  local pid
  pid=$(cat "$work/pid")
  case $how in
    key) xdotool key q ;;
    *) kill "-$how" "$pid" ;;
  esac
  wait_for 10 test -s "$work/status" || fail "torvex did not end"
  [[ $(cat "$work/status" 2>/dev/null) == "$want" ]] ||
    fail "status $(cat "$work/status" 2>/dev/null), want $want: $(cat "$work/err")"
  sleep 0.5
  if grep -E 'Unknown char after ESC|Pending mode stop' "$work/kitty.log" >&2; then
    fail "kitty logged the above"
  fi
  local left
  left=$(find /dev/shm -maxdepth 1 -name "torvex-$pid-*" | wc -l)
  ((left == 0)) || fail "$left shared memory objects left"
  ((failures == before)) && echo "ok: $case_name: ended with $want, nothing for kitty to log, nothing left"
  kill "$term_pid" 2>/dev/null
  wait "$term_pid" 2>/dev/null
  term_pid=""
}

run "a key" 0 key
run SIGTERM 143 TERM

exit $((failures > 0))
