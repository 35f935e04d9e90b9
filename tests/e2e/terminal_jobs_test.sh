#!/bin/bash
# torvex under an interactive shell with job control (bash in a tmux pane on a private
# server): stopped from outside (SIGTSTP, or SIGSTOP, which no process can catch), put
# in the background with bg (where setting the terminal stops it again until it is in
# the foreground) and brought back with fg, in each order, the fire goes on; a key then
# ends it with 0 and the terminal's settings are as they were before it started.
#
# usage: terminal_jobs_test.sh TORVEX
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
keep_going=1
export LC_ALL=C

torvex=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.sh"

# The shell, interactive, with job control (start_shell), and none of the last run's
# files.
start() {
  rm -f "$work"/{before,after,status,err}
  start_shell
}
# say LINE: LINE typed to the shell, on a line of its own. A terminal's answer to a
# question torvex asked just before SIGSTOP (which it cannot catch) reaches the shell
# as typed text: Ctrl+U clears it first.
say() {
  t send-keys C-u
  t send-keys -l "$1"
  t send-keys Enter
}
# type LINE: the shell reads LINE and shows its next prompt.
type() {
  say "$1"
  commands=$((commands + 1))
  wait_for 10 prompted || fail "no prompt after '$1'"
}
state() { awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null; }
# Running, or asleep in a call (D: briefly, on the terminal's locks), not stopped or gone.
is_running() { [[ $(state) == [RSD] ]]; }
is_stopped() { [[ $(state) == T ]]; }
# The shell's jobs show it stopped as it took the terminal: the line above the prompt
# that follows them (not the pane's last lines: those are blank until it is full, or
# what is left of the picture where SIGSTOP kept torvex from giving it back). bash can
# miss the news of a stop that comes at once after its SIGCONT (seen under load: jobs
# said Running for 10 s of a job in state T, until a SIGCHLD made bash look again); a
# SIGCHLD first makes it ask the kernel, as the one it missed would have.
shell_sees_it_stopped() {
  kill -CHLD "$(pane '#{pane_pid}')"
  type jobs
  t capture-pane -p -J | grep -B 1 "prompt-$commands>" | head -n 1 | grep -q 'Stopped'
}
# The picture's screen is shown (asked each time: wait_for runs a command again, its
# arguments as they were).
on_alternate_screen() { [[ $(pane '#{alternate_on}') == 1 ]]; }
# The shell's only child: torvex.
child() { pgrep -P "$(pane '#{pane_pid}')"; }

# run STEPS...: torvex started from the shell, each step done (stop: SIGSTOP or SIGTSTP
# from outside; bg, fg: typed to the shell), then a key, then status and settings.
run() {
  case_name="$*"
  local before=$failures
  start
  type "stty -g >before"
  say "\"$torvex\" 2>err"
  wait_for 10 drawing || { fail "no picture"; return; }
  pid=$(child)
  local step
  for step in "$@"; do
    case $step in
      STOP | TSTP)
        kill "-$step" "$pid"
        wait_for 10 is_stopped || fail "SIG$step: not stopped"
        commands=$((commands + 1))
        wait_for 10 prompted || fail "SIG$step: no prompt"
        ;;
      bg)
        # In the background it stops again as it tries to take the terminal; fg
        # continues it once the shell has seen that (else fg takes it as running).
        type bg
        wait_for 10 is_stopped || fail "bg: not stopped again (state $(state))"
        wait_for 10 shell_sees_it_stopped || fail "bg: the shell does not see it stopped"
        ;;
      fg)
        say fg
        wait_for 10 on_alternate_screen ||
          fail "fg: the picture is not back (state $(state), in $(cat "/proc/$pid/wchan" 2>/dev/null)," \
            "alternate screen $(pane '#{alternate_on}')): $(t capture-pane -p | grep . | tail -n 4)"
        wait_for 10 drawing || fail "fg: no picture"
        ;;
    esac
  done
  sleep 0.3
  is_running || fail "not running after fg (state $(state)): $(cat err 2>/dev/null)"
  t send-keys x
  commands=$((commands + 1))
  wait_for 10 prompted || fail "a key did not end it: $(cat "$work/err")"
  type "echo \$? >status; stty -g >after"
  [[ $(cat "$work/status" 2>/dev/null) == 0 ]] ||
    fail "status $(cat "$work/status" 2>/dev/null), want 0: $(cat "$work/err")"
  [[ ! -s $work/err ]] || fail "stderr: $(cat "$work/err")"
  cmp -s "$work/before" "$work/after" ||
    fail "settings changed: $(cat "$work/before") -> $(cat "$work/after")"
  [[ $(pane '#{alternate_on}') == 0 && $(pane '#{cursor_flag}') == 1 ]] ||
    fail "alternate screen or hidden cursor left"
  ((failures == before)) && echo "ok: $case_name: the fire went on, a key ended it with 0, settings as before"
}

run TSTP fg
run TSTP bg fg
run TSTP bg bg fg
run STOP fg
run STOP bg fg
run STOP bg bg fg

exit $((failures > 0))
