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

# start_shell: a fresh server whose pane runs bash, interactive, with job control, in
# $work, with no display; its prompt counts the commands it has read, so that a test
# can wait for the next one: after each command it types, it adds one to $commands and
# waits for prompted.
start_shell() {
  new_server
  t new-session -d -x 100 -y 30 -c "$work" \
    env -u DISPLAY -u WAYLAND_DISPLAY -u TMOUT LC_ALL=C.UTF-8 HISTFILE=/dev/null \
    PS1='prompt-\#> ' bash --norc --noprofile -i
  commands=1
  wait_for 10 prompted || fail "no prompt"
}
prompted() { t capture-pane -p | grep -q "prompt-$commands>"; }
