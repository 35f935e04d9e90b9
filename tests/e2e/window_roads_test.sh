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
work=$(mktemp -d)
xvfb=""
pid=""
failures=0
cleanup() {
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
  [[ -n $xvfb ]] && kill -KILL "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($road): $*" >&2; failures=$((failures + 1)); }

source "$(dirname "$0")/lib/xvfb.sh"

# Starts torvex (standard streams as given) and waits for its window: sets pid, wid.
start() {
  "$torvex" "$@" 2>"$work/err" &
  pid=$!
  wid=""
  for ((i = 0; i < 500; i++)); do
    wid=$(xdotool search --onlyvisible --name '^torvex$' 2>/dev/null | head -n 1)
    [[ -n $wid ]] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  fail "no window: $(cat "$work/err")"
  return 1
}

# ends STATUS [STDERR_LINES]: torvex ends within 4 s with STATUS and that many lines
# on stderr (default none). It takes well under a second; the slack is for a loaded
# machine running every test at once.
ends() {
  for ((i = 0; i < 400; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "still running 4 s later"
    kill -KILL "$pid"
  fi
  local status=0
  wait "$pid" || status=$?
  pid=""
  ((status == $1)) || fail "status $status, want $1; stderr: $(cat "$work/err")"
  local lines
  lines=$(wc -l <"$work/err")
  ((lines == ${2:-0})) || fail "$lines lines on stderr, want ${2:-0}: $(cat "$work/err")"
  echo "ok: $road ends with status $status"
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

start_x

road="a burst of resizes, then a key"
if start </dev/null >/dev/null; then
  for ((round = 0; round < 5; round++)); do
    for size in "${sizes[@]}"; do xdotool windowsize "$wid" "${size%x*}" "${size#*x}"; done
  done
  kill -0 "$pid" 2>/dev/null || fail "ended during the resizes"
  for ((i = 0; i < 60; i++)); do
    shows_fire && break
    sleep 0.1
  done
  ((i < 60)) || fail "no fire in the window 6 s after the resizes"
  xdotool windowfocus --sync "$wid" key space
  ends 0
fi

road="SIGTERM amid a burst of resizes"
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

road="a window of one pixel, then SIGINT"
if start </dev/null >/dev/null; then
  xdotool windowsize "$wid" 1 1
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || fail "ended in a 1x1 window"
  kill -INT "$pid"
  ends 130
fi

road="the window unmapped, then SIGHUP"
if start </dev/null >/dev/null; then
  xdotool windowunmap --sync "$wid"
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || fail "ended while unmapped"
  kill -HUP "$pid"
  ends 129
fi

road="Ctrl+Break"
if start </dev/null >/dev/null; then
  xdotool windowfocus --sync "$wid" key ctrl+Break
  ends 130
fi

road="standard input, output and error closed, then a key"
"$torvex" <&- >&- 2>&- &
pid=$!
for ((i = 0; i < 500; i++)); do
  wid=$(xdotool search --onlyvisible --name '^torvex$' 2>/dev/null | head -n 1)
  [[ -n $wid ]] && break
  sleep 0.01
done
: >"$work/err"
if [[ -n $wid ]]; then
  xdotool windowfocus --sync "$wid" key Return
  ends 0
else
  fail "no window"
  kill -KILL "$pid"
  pid=""
fi

road="the X server killed outright"
if start </dev/null >/dev/null; then
  kill -KILL "$xvfb"
  wait "$xvfb" 2>/dev/null
  xvfb=""
  ends 1 1
fi

exit $((failures > 0))
