#!/bin/bash
# The window gone from under the run, on a real X server (Xvfb): torvex's window
# destroyed by another client ends it with 0 and no word on stderr (no raw X error);
# the X server gone under torvex-saver --fullscreen ends it with 1 and one line that
# names torvex-saver.
#
#   window_gone_test.sh TORVEX TORVEX_SAVER DESTROY_WINDOW
#
# Needs Xvfb and xdotool.
set -uo pipefail
set -m  # background jobs keep SIGINT, as a program started from a shell does

source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/xvfb.sh"
pid=""
cleanup() { [[ -z $pid ]] || kill -KILL "$pid" 2>/dev/null; }
at_exit cleanup

# start COMMAND...: runs COMMAND and waits (5 s at most) for its window; sets pid, wid.
start() {
  "$@" </dev/null >"$work/out" 2>"$work/err" &
  pid=$!
  wait_window "$pid" && return 0
  gone "$pid" && fail "$*: ended before its window showed: $(cat "$work/err")"
  fail "$*: no window within 5 s"
}

# ends WHAT STATUS: the program ends within 10 s with STATUS; sets lines to how many lines
# it wrote on stderr.
ends() {
  local status=0
  wait_for 10 gone "$pid" || fail "$1: still running 10 s later"
  wait "$pid" || status=$?
  pid=""
  ((status == $2)) || fail "$1: status $status, want $2; stderr: $(cat "$work/err")"
  lines=$(wc -l <"$work/err")
}

start_x 1600x1200
start "$1"
sleep 0.3  # a few refreshes drawn into the window
"$3" "$wid" || fail "cannot destroy the window"
ends "the window destroyed by another client" 0
((lines == 0)) || fail "the window destroyed: $lines lines on stderr: $(cat "$work/err")"
echo "ok: the window destroyed by another client: status 0, nothing on stderr"

start "$2" --fullscreen
kill -KILL "$xvfb"
xvfb=""
ends "the X server gone under torvex-saver --fullscreen" 1
((lines == 1)) && grep -q '^torvex-saver: lost the connection to the display server' "$work/err" ||
  fail "the X server gone: want one line from torvex-saver, got: $(cat "$work/err")"
echo "ok: the X server gone under torvex-saver --fullscreen: status 1, $(cat "$work/err")"
