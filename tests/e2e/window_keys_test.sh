#!/bin/bash
# Keys in a window on a real X server (Xvfb, a display from :160 to :179), typed with the
# keyboard layouts that have them: a Cyrillic letter, Ctrl with a Cyrillic letter, the
# euro sign as AltGr+E on a German layout, and a letter typed just before Ctrl+C (first
# in, first out: the letter ends it). Each ends torvex with 0; Ctrl with the Cyrillic
# letter on the C key is the break, 130.
#
#   window_keys_test.sh TORVEX
set -euo pipefail

torvex=$1
work=$(mktemp -d)
xvfb=""
pid=""
cleanup() {
  set +e
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

source "$(dirname "$0")/lib/xvfb.sh"
start_x_in 160 179 1600x1200

# typed STATUS LAYOUT KEYS...: with LAYOUT set, torvex's window up and focused, KEYS in
# one xdotool command (keysyms the layout has, so each is a real key of it).
typed() {
  local want=$1 layout=$2
  shift 2
  setxkbmap "$layout" || fail "setxkbmap $layout"
  "$torvex" </dev/null >"$work/out" 2>"$work/err" &
  pid=$!
  local wid=""
  for _ in $(seq 500); do
    wid=$(xdotool search --onlyvisible --name '^torvex$' 2>/dev/null | head -n 1) || true
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || fail "$layout $*: torvex ended before its window showed"
    sleep 0.01
  done
  [ -n "$wid" ] || fail "$layout $*: no window within 5 s"
  xdotool windowfocus --sync "$wid"
  xdotool key "$@"
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  kill -0 "$pid" 2>/dev/null && fail "$layout $*: torvex still running 3 s later"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" = "$want" ] || fail "$layout $*: status $status, want $want: $(cat "$work/err")"
  [ -s "$work/err" ] && fail "$layout $*: stderr: $(cat "$work/err")"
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
