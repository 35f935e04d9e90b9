# shellcheck shell=bash
# Sourced by the terminal tests, after common.sh: a tmux server of the test's own on a
# socket in $work, a fresh one for each run, and ways to look at its pane.

runs=0
sock=""

t() { tmux -S "$sock" -f /dev/null "$@"; }

# new_server: the server of the last run gone, and a socket for the next one (a new
# server on a socket still closing would not start).
new_server() {
  stop_tmux
  runs=$((runs + 1))
  sock="$work/tmux-$runs"
}

stop_tmux() {
  [[ -n $sock ]] && t kill-server 2>/dev/null
  return 0
}
at_exit stop_tmux

# pane <format>: a tmux format variable of the pane, such as #{alternate_on}.
pane() { t display -p "$1"; }

# drawing: the pane is on the alternate screen and shows half blocks.
drawing() { [[ $(pane '#{alternate_on}') == 1 ]] && t capture-pane -p | grep -q $'\xe2\x96'; }
