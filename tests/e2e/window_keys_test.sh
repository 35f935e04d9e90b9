#!/bin/bash
# Keys in a window on a real X server (Xvfb, on a display of its own), typed with the
# keyboard layouts that have them: a Cyrillic letter, Ctrl with a Cyrillic letter, the
# euro sign as AltGr+E on a German layout, and a letter typed just before Ctrl+C (first
# in, first out: the letter ends it). Each ends torvex with 0; Ctrl with the Cyrillic
# letter on the C key is the break, 130.
#
#   window_keys_test.sh TORVEX
set -euo pipefail

torvex=$1
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/xvfb.sh"
pid=""
cleanup() { [[ -z $pid ]] || kill -KILL "$pid" 2>/dev/null; }
at_exit cleanup

start_x 1600x1200

# typed STATUS LAYOUT KEYS...: with LAYOUT set, torvex's window up and focused, KEYS in
# one xdotool command (keysyms the layout has, so each is a real key of it).
typed() {
  local want=$1 layout=$2
  shift 2
  setxkbmap "$layout" || fail "setxkbmap $layout"
  "$torvex" </dev/null >"$work/out" 2>"$work/err" &
  pid=$!
  if ! wait_window "$pid"; then
    gone "$pid" && fail "$layout $*: torvex ended before its window showed"
    fail "$layout $*: no window within 5 s"
  fi
  xdotool windowfocus --sync "$wid"
  xdotool key "$@"
  wait_for 10 gone "$pid" || fail "$layout $*: torvex still running 10 s later"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" = "$want" ] || fail "$layout $*: status $status, want $want: $(cat "$work/err")"
  [ ! -s "$work/err" ] || fail "$layout $*: stderr: $(cat "$work/err")"
  echo "ok: $layout: $* ends with $status"
}

typed 0 ru Cyrillic_ya
typed 0 ru Cyrillic_ZHE
typed 0 ru ctrl+Cyrillic_ya
typed 130 ru ctrl+Cyrillic_es
typed 0 de ISO_Level3_Shift+e
typed 0 gr Greek_lambda
typed 0 us --delay 0 a ctrl+c
echo "window keys: all checks passed"
