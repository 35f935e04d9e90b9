#!/bin/bash
# How torvex does in a terminal: pictures the terminal took a second (each picture
# waits for the one before to be taken), bytes a second, and the CPU time a second of
# torvex and of the terminal, over SECONDS seconds once the fire has run for 3.
#
# usage: tools/measure-terminal.sh TORVEX SECONDS TERMINAL [ARGS...]
#   TERMINAL is a command that runs the rest of its arguments, such as "xterm -e" or
#   "tmux -S sock new-session"; an X terminal needs DISPLAY set.
# example: DISPLAY=:185 tools/measure-terminal.sh build/torvex 5 xterm -ti vt340 -e
# Needs strace (the pictures are counted from torvex's writes).
set -uo pipefail
torvex=$(realpath "$1")
seconds=$2
shift 2
work=$(mktemp -d)
trap 'kill $terminal 2>/dev/null; rm -rf "$work"' EXIT
cat >"$work/run.sh" <<'RUN'
sleep 1
exec env -u DISPLAY bash -c 'echo $$ >"$0/pid"; exec "$1" 2>"$0/err"' "$1" "$2"
RUN
"$@" bash "$work/run.sh" "$work" "$torvex" >/dev/null 2>&1 &
terminal=$!
for _ in $(seq 100); do [[ -s $work/pid ]] && break; sleep 0.1; done
pid=$(cat "$work/pid")
sleep 3
# The terminal's process: the one whose child torvex is, or its parent's (a shell).
term_pid=$(ps -o ppid= -p "$pid" | tr -d ' ')
[[ $(ps -o comm= -p "$term_pid") == bash || $(ps -o comm= -p "$term_pid") == sh ]] &&
  term_pid=$(ps -o ppid= -p "$term_pid" | tr -d ' ')
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
wchar() { awk '/^wchar/ { print $2 }' "/proc/$1/io"; }
hz=$(getconf CLK_TCK)
c0=$(cpu "$pid") t0=$(cpu "$term_pid") w0=$(wchar "$pid")
sleep "$seconds"
c1=$(cpu "$pid") t1=$(cpu "$term_pid") w1=$(wchar "$pid")
# Pictures: each goes out as writes, the first beginning the synchronized update.
timeout "$seconds" strace -p "$pid" -e trace=write -e signal=none -s 8 -o "$work/writes" 2>/dev/null
pictures=$(grep -c 'write([0-9]*, "\\33\[?2026h' "$work/writes")
awk -v s="$seconds" -v hz="$hz" -v c="$((c1 - c0))" -v t="$((t1 - t0))" -v w="$((w1 - w0))" \
  -v p="$pictures" -v name="$(ps -o comm= -p "$term_pid")" 'BEGIN {
    printf "%.1f pictures/s, %.0f kB/s, torvex %.3f CPU-s/s, %s %.3f CPU-s/s\n",
      p / s, w / s / 1000, c / hz / s, name, t / hz / s }'
