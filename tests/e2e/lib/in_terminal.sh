#!/bin/sh
# What the terminal under test runs, as its shell would: torvex (its pid in FOLDER/pid,
# its stderr in FOLDER/err, its status in FOLDER/status once it has ended), then a line
# of its own on the terminal's screen, and it stays. With --hold, torvex starts only
# once FOLDER/go exists (as a person starts it in a terminal that is up).
#
# usage: in_terminal.sh FOLDER TORVEX [--hold]
cd "$1" || exit 1
if [ "${3:-}" = --hold ]; then
  while [ ! -e go ]; do sleep 0.02; done
fi
env -u DISPLAY -u WAYLAND_DISPLAY sh -c 'echo $$ >pid; exec "$0"' "$2" 2>err
echo $? >status.new && mv status.new status
echo "the shell again"
exec sleep 600
