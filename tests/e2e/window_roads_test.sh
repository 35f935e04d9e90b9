#!/bin/bash
# More roads out of torvex in a window (Xvfb): a burst of resizes, a signal in the midst
# of one, the window shrunk to one pixel, the window unmapped, Ctrl+Break, standard
# streams closed, and the X server killed outright. Each must end the run promptly with
# its status, without a crash or a word on stderr beyond the one line a lost display
# gives.
#
# usage: window_roads_test.sh TORVEX
set -uo pipefail
set -m  # background jobs keep SIGINT, as a program started from a shell does

torvex=$(realpath "$1")
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/xvfb.sh"
keep_going=1
pid=""
cleanup() { [[ -z $pid ]] || kill -KILL "$pid" 2>/dev/null; }
at_exit cleanup

# Starts torvex (standard streams as given) and waits for its window: sets pid, wid.
start() {
  "$torvex" "$@" 2>"$work/err" &
  pid=$!
  wait_window "$pid" || fail "no window: $(cat "$work/err")"
}

# ends STATUS [STDERR_LINES]: torvex ends within 10 s with STATUS and that many lines
# on stderr (default none). It takes well under a second; the slack is for a loaded
# machine running every test at once, and for the sanitized build's leak check.
ends() {
  if ! wait_for 10 gone "$pid"; then
    fail "still running 10 s later"
    kill -KILL "$pid"
  fi
  local status=0
  wait "$pid" || status=$?
  pid=""
  ((status == $1)) || fail "status $status, want $1; stderr: $(cat "$work/err")"
  local lines
  lines=$(wc -l <"$work/err")
  ((lines == ${2:-0})) || fail "$lines lines on stderr, want ${2:-0}: $(cat "$work/err")"
  echo "ok: $case_name ends with status $status"
}

# A pixel of band yellow somewhere in the window: the fire is still being shown.
shows_fire() {
  import -window "$wid" "$work/shot.png" 2>/dev/null &&
    convert "$work/shot.png" -format %c histogram:info:- |
    awk 'match($0, /\([0-9]+,[0-9]+,[0-9]+\)/) {
           split(substr($0, RSTART + 1, RLENGTH - 2), c, ",")
           if (c[1] == c[2] && c[3] == 0 && c[1] > 0) n += $1
         }
         END { exit !(n > 1000) }'
}

sizes=(1x1 1600x1 1x1200 3000x2000 961x721 320x200 2x2 1600x1200 100x75 960x720)

start_x 1600x1200

case_name="a burst of resizes, then a key"
if start </dev/null >/dev/null; then
  for ((round = 0; round < 5; round++)); do
    for size in "${sizes[@]}"; do xdotool windowsize "$wid" "${size%x*}" "${size#*x}"; done
  done
  kill -0 "$pid" 2>/dev/null || fail "ended during the resizes"
  wait_for 6 shows_fire || fail "no fire in the window 6 s after the resizes"
  xdotool windowfocus --sync "$wid" key space
  ends 0
fi

case_name="SIGTERM amid a burst of resizes"
if start </dev/null >/dev/null; then
  for size in "${sizes[@]}" "${sizes[@]}"; do
    xdotool windowsize "$wid" "${size%x*}" "${size#*x}" 2>/dev/null  # the window may be gone
  done &
  burst=$!
  sleep 0.05
  kill -TERM "$pid"
  ends 143
  wait "$burst" 2>/dev/null
fi

case_name="a window of one pixel, then SIGINT"
if start </dev/null >/dev/null; then
  xdotool windowsize "$wid" 1 1
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || fail "ended in a 1x1 window"
  kill -INT "$pid"
  ends 130
fi

case_name="the window unmapped, then SIGHUP"
if start </dev/null >/dev/null; then
  xdotool windowunmap --sync "$wid"
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || fail "ended while unmapped"
  kill -HUP "$pid"
  ends 129
fi

case_name="Ctrl+Break"
if start </dev/null >/dev/null; then
  xdotool windowfocus --sync "$wid" key ctrl+Break
  ends 130
fi

case_name="standard input, output and error closed, then a key"
"$torvex" <&- >&- 2>&- &
pid=$!
: >"$work/err"
if wait_window "$pid"; then
  xdotool windowfocus --sync "$wid" key Return
  ends 0
else
  fail "no window"
  kill -KILL "$pid"
  pid=""
fi

case_name="the X server killed outright"
if start </dev/null >/dev/null; then
  kill -KILL "$xvfb"
  wait "$xvfb" 2>/dev/null
  xvfb=""
  ends 1 1
fi
