#!/bin/bash
# Keys typed ahead in a terminal (a tmux pane on a private server, no display): torvex
# takes one key and ends; the keys typed after it stay in the terminal's input, and the
# shell that ran torvex reads them.
#
# usage: terminal_typeahead_test.sh TORVEX
set -uo pipefail
export LC_ALL=C

torvex=$(realpath "$1")
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/tmux.sh"
keep_going=1

# The pane's shell notes the terminal settings, runs torvex (its pid in pid, stderr in
# err), notes the settings again, then reads what is left in the terminal's input for a
# second (in rest, as od shows it), then the status, and stays.
cat >"$work/pane.sh" <<'PANE'
cd "$1"
stty -g >before
env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 bash -c 'echo $$ >pid; exec "$0"' "$2" 2>err
status=$?
stty -g >after
IFS= read -r -t 1 rest
printf '%s' "$rest" | od -An -c | tr -s ' ' >rest
echo $status >status
exec sleep 600
PANE


# typed STATUS REST KEYS...: with the picture up, KEYS in one send-keys; torvex ends with
# STATUS, the terminal's settings as before, and the shell reads REST (od -c's words).
typed() {
  local want_status=$1 want_rest=$2
  shift 2
  new_server
  rm -f "$work"/{before,after,status,pid,err,rest}
  t new-session -d -x 80 -y 24 bash "$work/pane.sh" "$work" "$torvex"
  wait_for 5 test -s "$work/pid" || { fail "torvex did not start"; return; }
  wait_for 5 drawing || { fail "no picture"; return; }
  t send-keys "$@"
  wait_for 3 test -s "$work/status" || { fail "did not end"; return; }
  local status rest before=$failures
  status=$(cat "$work/status")
  rest=$(cat "$work/rest")
  [[ $status == "$want_status" ]] || fail "status $status, want $want_status: $(cat "$work/err")"
  cmp -s "$work/before" "$work/after" ||
    fail "settings changed: $(cat "$work/before") -> $(cat "$work/after")"
  [[ $rest == "$want_rest" ]] || fail "the shell read '$rest', want '$want_rest'"
  ((failures == before)) && echo "ok: $case_name: status $status, the shell reads '$rest'"
}

case_name="three letters"
typed 0 " b c" abc
case_name="an arrow, then letters"  # the arrow's sequence is taken whole
typed 0 " x y" Up xy
case_name="letters, then an arrow"
typed 0 " b 033 [ A" a b Up
case_name="Ctrl+C, then a letter"
typed 130 " z" C-c z
case_name="a letter, then Ctrl+C"  # first in, first out: the letter is the key
typed 0 " 003" a C-c

# Characters that code page 437 lacks are keys too, each taken whole (od -c shows the
# bytes of what is left as octal numbers).
case_name="Cyrillic ya, then a letter"
typed 0 " x" "я" x
case_name="the euro sign"
typed 0 "" "€"
case_name="Polish l with stroke, then an emoji"
typed 0 " 360 237 224 245" "ł" "🔥"
case_name="a Hangul syllable"
typed 0 "" "한"
case_name="Ctrl+Z and Ctrl+\\: keys in raw mode, not signals"
typed 0 " 034" C-z 'C-\'

