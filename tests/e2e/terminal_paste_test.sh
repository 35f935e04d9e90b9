#!/bin/bash
# A paste into the running fire, through an interactive shell (bash in a tmux pane on a
# private server): torvex turns bracketed paste on, so the pasted command line comes
# marked; it is one key, which ends torvex with 0, and none of its text reaches the
# shell: the command is not run and the shell's line is empty. Pasted whole by tmux (paste-buffer -p), and in pieces, apart for longer than a
# key's sequence is waited for.
#
# usage: terminal_paste_test.sh TORVEX
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
keep_going=1
export LC_ALL=C

torvex=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.sh"

start() {
  rm -f "$work"/{status,err,pasted}
  start_shell
}

command="echo PASTED; touch $work/pasted"

# run HOW: the fire started from the shell, the command line pasted HOW, then what the
# shell has.
run() {
  case_name="pasted $1"
  local before=$failures
  start
  t send-keys -l "\"$torvex\" 2>err"
  t send-keys Enter
  wait_for 10 drawing || { fail "no picture"; return; }
  case $1 in
    whole)
      t set-buffer "$command"$'\n'
      t paste-buffer -p
      ;;
    "in pieces")
      t send-keys -l $'\e[200~'"${command:0:7}"
      sleep 0.3
      t send-keys -l "${command:7}"
      sleep 0.3
      t send-keys -l $'\r\e[201~'
      ;;
  esac
  commands=$((commands + 1))
  wait_for 5 prompted || { fail "the paste did not end torvex"; return; }
  sleep 0.5
  # The shell's line after torvex: nothing on it.
  local line
  line=$(t capture-pane -p | grep "prompt-$commands>")
  [[ $line =~ ^prompt-$commands\>\ *$ ]] || fail "the shell has: '$line'"
  t send-keys -l "echo \$? >status"
  t send-keys Enter
  commands=$((commands + 1))
  wait_for 5 prompted || fail "no prompt after the status"
  [[ $(cat "$work/status" 2>/dev/null) == 0 ]] ||
    fail "status $(cat "$work/status" 2>/dev/null), want 0: $(cat "$work/err")"
  [[ ! -e $work/pasted ]] && ! t capture-pane -p | grep -q '^PASTED' ||
    fail "the shell ran the pasted command"
  [[ ! -s $work/err ]] || fail "stderr: $(cat "$work/err")"
  ((failures == before)) && echo "ok: $case_name: the paste ended torvex with 0, the shell got none of it"
}

run whole
run "in pieces"

exit $((failures > 0))
