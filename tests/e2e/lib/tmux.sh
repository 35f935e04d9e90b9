# Sourced by the terminal tests: a tmux server of the test's own, on the socket named in
# $sock, and ways to wait for and look at its pane.

t() { tmux -S "$sock" -f /dev/null "$@"; }

# pane <format>: a tmux format variable of the pane, such as #{alternate_on}.
pane() { t display -p "$1"; }

# drawing: the pane is on the alternate screen and shows half blocks.
drawing() { [[ $(pane '#{alternate_on}') == 1 ]] && t capture-pane -p | grep -q $'\xe2\x96'; }

# wait_for <tenths> <command...>: runs the command every 0.1 s until it succeeds, for at
# most that many tenths of a second.
wait_for() {
  local tries=$1
  shift
  while ! "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.1
  done
}
