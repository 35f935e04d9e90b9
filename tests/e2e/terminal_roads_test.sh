#!/bin/bash
# More roads out of torvex in a terminal (a tmux pane on a private server, no display):
# a burst of resizes, a signal in the midst of one, the terminal hung up under it, a
# DISPLAY that no server answers, standard input at end of file, standard output not a
# terminal. Each ends promptly with its status and leaves the terminal as it found it:
# settings, main screen, cursor.
#
# usage: terminal_roads_test.sh TORVEX
set -uo pipefail
export LC_ALL=C

torvex=$(realpath "$1")
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/tmux.sh"
keep_going=1

# The pane's shell notes the terminal settings, runs torvex with the redirections it is
# given (its pid in pid, stderr in err), notes the settings again and the status, and
# stays. It ignores SIGHUP so as to outlive a hang-up and note the status; torvex starts
# with SIGHUP at its default, as from any shell.
cat >"$work/pane.sh" <<'PANE'
cd "$1"
torvex=$2
redirect=$3
environment=$4
set -o pipefail
trap '' HUP
stty -g >before
(
  trap - HUP
  echo $BASHPID >pid
  export LC_ALL=C.UTF-8
  eval "exec env -u DISPLAY -u WAYLAND_DISPLAY $environment \"\$torvex\" 2>err $redirect"
)
status=$?
stty -g >after 2>/dev/null
echo $status >status
# The pane stays for the test to look at, and goes with the server; after a hang-up
# there is nothing to look at.
trap - HUP
[ -s after ] && exec sleep 600
PANE

start() {  # cols rows [redirections [environment]]
  new_server
  rm -f "$work"/{before,after,status,pid,err}
  t new-session -d -x "$1" -y "$2" bash "$work/pane.sh" "$work" "$torvex" "${3:-}" "${4:-}"
  wait_for 5 test -s "$work/pid" || { fail "torvex did not start"; return 1; }
}

# ends STATUS [STDERR_LINES]: torvex has ended within 2 s with STATUS; the terminal's
# settings are as before, it is on the main screen with the cursor shown.
ends() {
  wait_for 2 test -s "$work/status" || { fail "still running 2 s later"; return; }
  local status
  status=$(cat "$work/status")
  [[ $status == "$1" ]] || fail "status $status, want $1; stderr: $(cat "$work/err")"
  local lines
  lines=$(wc -l <"$work/err")
  ((lines == ${2:-0})) || fail "$lines lines on stderr, want ${2:-0}: $(cat "$work/err")"
  if [[ $(t list-sessions 2>/dev/null) ]]; then
    cmp -s "$work/before" "$work/after" ||
      fail "settings changed: $(cat "$work/before") -> $(cat "$work/after")"
    [[ $(pane '#{alternate_on}') == 0 ]] || fail "still on the alternate screen"
    [[ $(pane '#{cursor_flag}') == 1 ]] || fail "cursor hidden"
  fi
  echo "ok: $case_name ends with status $status"
}

sizes=(1x1 300x1 1x100 2x2 400x150 81x25 10x3 160x50 3x40 80x24)

case_name="a burst of resizes, then a key"
if start 80 24; then
  wait_for 5 drawing || fail "no picture"
  for ((round = 0; round < 5; round++)); do
    for size in "${sizes[@]}"; do t resize-window -x "${size%x*}" -y "${size#*x}"; done
  done
  sleep 0.3
  [[ ! -s $work/status ]] || fail "ended during the resizes"
  wait_for 3 drawing || fail "no picture after the resizes"
  t send-keys x
  ends 0
fi

case_name="SIGTERM amid a burst of resizes"
if start 80 24; then
  wait_for 5 drawing || fail "no picture"
  for size in "${sizes[@]}" "${sizes[@]}"; do t resize-window -x "${size%x*}" -y "${size#*x}"; done &
  burst=$!
  sleep 0.05
  kill -TERM "$(cat "$work/pid")"
  wait "$burst"
  ends 143
fi

case_name="resized to 1x1, then SIGINT"
if start 80 24; then
  wait_for 5 drawing || fail "no picture"
  t resize-window -x 1 -y 1
  sleep 0.5
  kill -INT "$(cat "$work/pid")"
  ends 130
fi

# The terminal is hung up under it: the pane's pty closes. torvex gets SIGHUP and its
# terminal is gone; there is nothing to give back, only to end.
case_name="the terminal hung up"
if start 80 24; then
  wait_for 5 drawing || fail "no picture"
  t kill-server
  ends 129
fi

# A display named that no server answers (a stale DISPLAY over SSH): the terminal, at
# once, after one line on standard error that says which display and why.
case_name="a display nobody answers, then a key"
if start 80 24 "" "DISPLAY=:250 XDG_RUNTIME_DIR=/nonexistent"; then
  wait_for 3 drawing || fail "no picture in the terminal"
  t send-keys x
  ends 0 1
  grep -qx 'torvex: cannot open a window on display :250 (.*); drawing in the terminal' \
    "$work/err" || fail "stderr does not name the display: $(cat "$work/err")"
fi

case_name="standard input at end of file"
if start 80 24 "</dev/null"; then
  ends 1 1
  grep -q '^torvex: ' "$work/err" || fail "stderr does not say what is missing: $(cat "$work/err")"
fi

case_name="standard output not a terminal"
if start 80 24 ">out"; then
  ends 1 1
  [[ ! -s $work/out ]] || fail "wrote to standard output: $(head -c 200 "$work/out" | od -c | head -3)"
fi

case_name="standard output a pipe"
if start 80 24 "| cat >out"; then
  ends 1 1
  [[ ! -s $work/out ]] || fail "wrote to the pipe"
fi

