#!/bin/bash
# What torvex sends a terminal is what that terminal can show (a tmux pane on a private
# server, no display, every byte torvex writes copied by pipe-pane): no 24-bit colour
# codes under GNU screen's TERM outside tmux, whatever COLORTERM says; no byte above 127
# in a locale that is not UTF-8; no picture at all on a terminal without colours; and a
# terminal that reports 65535x65535 cells still gets a picture and gives a key.
#
# usage: terminal_capabilities_test.sh TORVEX
set -uo pipefail
export LC_ALL=C

torvex=$(realpath "$1")
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/tmux.sh"
keep_going=1
# passed MESSAGE: says so when the road found no fault.
passed() { ((failures == before)) && echo "ok: $case_name: $*"; }

# The pane's shell waits for the test to start copying its output, sets the terminal's
# size if told, runs torvex with the environment it is given (its pid in pid, stderr in
# err), notes the status and stays.
cat >"$work/pane.sh" <<'PANE'
cd "$1"
torvex=$2
size=$3
shift 3
while [ ! -e go ]; do sleep 0.02; done
[ -n "$size" ] && stty $size
export LC_ALL=C.UTF-8 TERM=xterm-256color COLORTERM=truecolor
env -u DISPLAY -u WAYLAND_DISPLAY "$@" sh -c 'echo $$ >pid; exec "$0"' "$torvex" 2>err
echo $? >status.new && mv status.new status
exec sleep 600
PANE

# start SIZE [env arguments...]: torvex in a fresh 80x24 pane, its output copied to raw.
start() {
  local size=$1
  shift
  before=$failures
  new_server
  rm -f "$work"/{status,pid,err,raw,go}
  t new-session -d -x 80 -y 24 sh "$work/pane.sh" "$work" "$torvex" "$size" "$@"
  t pipe-pane -o "cat >>'$work/raw'"
  touch "$work/go"
}

# ends STATUS: torvex ended with STATUS (else 1), and left the alternate screen.
ends() {
  wait_for 5 test -s "$work/status" || { fail "did not end"; return 1; }
  local status
  status=$(cat "$work/status")
  [[ $status == "$1" ]] || { fail "status $status, want $1: $(cat "$work/err")"; return 1; }
  [[ $(pane '#{alternate_on}') == 0 ]] || fail "still on the alternate screen"
  return 0
}

raw_has() { [[ -s $work/raw ]] && grep -qaE "$1" "$work/raw"; }
# Band yellow drawn with the 256-colour cube (indices 58, 100, 142, 184, 226).
indexed_yellow() { raw_has '[34]8;5;(58|100|142|184|226)[;m]'; }
direct_yellow() { raw_has '48;2;([0-9]+);\1;0m'; }

case_name="TERM=screen outside tmux, COLORTERM=truecolor inherited"
start "" -u TMUX TERM=screen
wait_for 10 indexed_yellow || fail "no picture in 256 colours"
! raw_has '[34]8;2;' || fail "24-bit colour codes sent to GNU screen"
t send-keys q
ends 0 && passed "256-colour codes only, $(wc -c <"$work/raw") bytes"

case_name="TERM=screen inside tmux"
start "" TERM=screen
wait_for 10 direct_yellow || fail "no 24-bit picture: tmux takes 24-bit colour"
t send-keys q
ends 0 && passed "24-bit colour"

for locale in C POSIX; do
  case_name="LC_ALL=$locale"
  start "" LC_ALL=$locale
  wait_for 10 direct_yellow || fail "no picture"
  sleep 0.5
  t send-keys q
  if ends 0; then
    above=$(LC_ALL=C tr -d '\000-\177' <"$work/raw" | wc -c)
    if ((above == 0)); then
      passed "a picture of $(wc -c <"$work/raw") bytes, all ASCII"
    else
      fail "$above bytes above 127 sent, the first: $(LC_ALL=C tr -d '\000-\177' <"$work/raw" |
        head -c 12 | od -An -tx1)"
    fi
  fi
done

case_name="TERM=vt100, no colours"
start "" TERM=vt100
if ends 1; then
  grep -qx 'torvex: nowhere to show the fire: .*the terminal (TERM=vt100) cannot show colours' \
    "$work/err" || fail "stderr does not say why: $(cat "$work/err")"
  ! raw_has $'\x1b\\[' || fail "escape sequences sent to a terminal without colours"
  passed "refused, $(cat "$work/err")"
fi

case_name="a terminal reporting 65535x65535 cells"
start "rows 65535 cols 65535"
wait_for 10 direct_yellow || fail "no picture"
sleep 0.5
[[ ! -s $work/status ]] || fail "ended by itself: $(cat "$work/status") $(cat "$work/err")"
t send-keys q
ends 0 && passed "drawn, and a key ends it"

