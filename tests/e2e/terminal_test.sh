#!/bin/bash
# torvex in a real terminal with no display: a 160x50 tmux pane on a private server.
# The picture shows in 24-bit band yellow and moves, sits centred and follows a resize;
# every road out (a key, Ctrl+C, SIGTERM, SIGHUP, SIGINT, SIGQUIT, a crash, SIGUSR1,
# SIGALRM, SIGXCPU) gives the terminal back: settings as before, alternate screen left,
# cursor shown. torvex runs in a UTF-8 locale unless a run says otherwise.
#
# usage: terminal_test.sh path/to/torvex
set -euo pipefail
export LC_ALL=C

torvex=$(realpath "$1")
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/tmux.sh"

# The pane's shell notes the terminal settings, runs torvex (its pid in pid, its stderr
# in err), then notes the settings again and the exit status (last, as the test waits
# for it) and stays.
cat >"$work/pane.sh" <<'EOF'
cd "$1"
torvex=$2
shift 2
stty -g >before
export LC_ALL=C.UTF-8
env -u DISPLAY -u WAYLAND_DISPLAY "$@" sh -c 'echo $$ >pid; exec "$0"' "$torvex" 2>err
s=$?
stty -g >after
echo $s >status.new && mv status.new status
exec sleep 600
EOF

# start <cols> <rows> [env assignments or -u NAME...]
start() {
  local cols=$1 rows=$2
  shift 2
  new_server
  rm -f "$work"/{before,after,status,pid,err}
  t new-session -d -x "$cols" -y "$rows" sh "$work/pane.sh" "$work" "$torvex" "$@"
  wait_for 5 test -s "$work/pid" || fail "torvex did not start"
}

screen() { t capture-pane -p -e; }
# 24-bit colour codes, foreground or background, of band yellow: red = green, no blue.
yellow_codes() {
  screen | grep -oE '[34]8;2;[0-9]+;[0-9]+;[0-9]+' |
    awk -F';' '$3 == $4 && $5 == 0 && $3 > 0' | wc -l
}
enough_yellow() { [ "$(yellow_codes)" -ge 500 ]; }
# Columns left of the picture on each row (the spaces after the row's default colours).
margins() {
  screen | sed -E 's/^(\x1b\[(39|49|0)?m)*//' | awk '{ match($0, /^ */); print RLENGTH }' |
    sort -u | tr '\n' ' '
}
margins_are() { [ "$(margins)" = "$1" ]; }

# ends <road> <status>: torvex has ended with that status and the terminal is back.
ends() {
  wait_for 5 test -s "$work/status" || fail "$1: torvex did not end"
  local status
  status=$(cat "$work/status")
  [ "$status" = "$2" ] || fail "$1: exit status $status, want $2"
  cmp -s "$work/before" "$work/after" ||
    fail "$1: terminal settings changed: $(cat "$work/before") -> $(cat "$work/after")"
  [ "$(pane '#{alternate_on}')" = 0 ] || fail "$1: still on the alternate screen"
  [ "$(pane '#{cursor_flag}')" = 1 ] || fail "$1: cursor hidden"
  echo "ok: $1 ends with status $2, terminal restored"
}

# The picture, then a key.
start 160 50
wait_for 10 enough_yellow || fail "no picture: $(yellow_codes) yellow 24-bit codes"
[ "$(pane '#{alternate_on}')" = 1 ] || fail "not on the alternate screen"
[ "$(pane '#{cursor_flag}')" = 0 ] || fail "cursor shown over the picture"
screen | grep -q $'\xe2\x96\x80' || fail "no half-block cells"
first=$(screen)
changed() { [ "$(screen)" != "$first" ]; }
wait_for 2 changed || fail "the picture does not change"
echo "ok: $(yellow_codes) band-yellow 24-bit codes in half blocks, changing"
# 133 columns of 4:3 picture centred in 160, on every row.
margins_are "13 " || fail "picture not centred in 160x50: margins $(margins)"
t resize-window -x 80 -y 24
wait_for 5 margins_are "8 " || fail "picture not laid out for 80x24: margins $(margins)"
wait_for 5 enough_yellow || fail "no picture after the resize"
echo "ok: centred at 160x50 and again at 80x24"
t send-keys q
ends "a key" 0
[ ! -s "$work/err" ] || fail "torvex wrote to stderr: $(cat "$work/err")"

road() {
  local name=$1 want=$2 how=$3
  start 160 50
  wait_for 10 enough_yellow || fail "$name: no picture"
  case $how in
    key:*) t send-keys "${how#key:}" ;;
    *) kill "-$how" "$(cat "$work/pid")" ;;
  esac
  ends "$name" "$want"
}
road "Ctrl+C" 130 key:C-c
road "an arrow key" 0 key:Up
road "Esc" 0 key:Escape
road SIGTERM 143 TERM
road SIGHUP 129 HUP
road SIGINT 130 INT
road SIGQUIT 131 QUIT
road SIGSEGV 139 SEGV
road SIGUSR1 138 USR1
road SIGALRM 142 ALRM
road SIGXCPU 152 XCPU

# Stopped (SIGTSTP): the terminal is the shell's until SIGCONT, then the picture's again.
start 160 50
wait_for 10 enough_yellow || fail "stop: no picture"
torvex_pid=$(cat "$work/pid")
stopped() { [ "$(awk '{ print $3 }' "/proc/$torvex_pid/stat")" = T ]; }
kill -TSTP "$torvex_pid"
wait_for 5 stopped || fail "SIGTSTP: torvex did not stop"
[ "$(stty -g <"$(pane '#{pane_tty}')")" = "$(cat "$work/before")" ] ||
  fail "SIGTSTP: terminal settings not given back while stopped"
[ "$(pane '#{alternate_on}') $(pane '#{cursor_flag}')" = "0 1" ] ||
  fail "SIGTSTP: alternate screen or hidden cursor left while stopped"
kill -CONT "$torvex_pid"
on_alternate_screen() { [ "$(pane '#{alternate_on}')" = 1 ]; }
wait_for 5 on_alternate_screen || fail "SIGCONT: picture not taken up again"
wait_for 10 enough_yellow || fail "SIGCONT: no picture"
t send-keys q
ends "a key after SIGTSTP and SIGCONT" 0

# Without 24-bit colour: the 256-colour cube, and no 24-bit codes (outside tmux, as
# far as torvex can tell).
start 160 50 -u COLORTERM -u TMUX TERM=xterm-256color
wait_for 10 sh -c "tmux -S '$sock' capture-pane -p -e | grep -qE '[34]8;5;(58|100|142|184|226)([;m]|\$)'" ||
  fail "no 256-colour picture"
! screen | grep -qE '[34]8;2;' || fail "24-bit codes sent to a 256-colour terminal"
t send-keys q
ends "a key (256 colours)" 0

# A terminal of one cell: a key once torvex has the terminal in raw mode.
start 1 1
raw() { [ "$(stty -g <"$(pane '#{pane_tty}')")" != "$(cat "$work/before")" ]; }
wait_for 5 raw || fail "1x1: torvex did not take the terminal"
t send-keys q
ends "a key (1x1 terminal)" 0
[ ! -s "$work/err" ] || fail "1x1: torvex wrote to stderr: $(cat "$work/err")"
