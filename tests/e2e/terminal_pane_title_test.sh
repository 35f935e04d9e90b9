#!/bin/bash
# torvex inside tmux (a pane on a private server, no display) leaves the pane's title
# as it was: tmux takes an APC string, such as kitty's graphics query, for the title,
# so none is sent inside it.
#
# usage: terminal_pane_title_test.sh TORVEX
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
export LC_ALL=C

torvex=$(realpath "$1")
source "$(dirname "$0")/lib/tmux.sh"
new_server

cat >"$work/pane.sh" <<'PANE'
cd "$1"
while [ ! -e go ]; do sleep 0.02; done
env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 "$2" 2>err
echo $? >status.new && mv status.new status
exec sleep 600
PANE
t new-session -d -x 80 -y 24 sh "$work/pane.sh" "$work" "$torvex"
t select-pane -T "the title before"
touch "$work/go"
wait_for 5 drawing || fail "no picture"
t send-keys q
wait_for 5 test -s "$work/status" || fail "a key did not end torvex"
[[ $(cat "$work/status") == 0 ]] || fail "status $(cat "$work/status"): $(cat "$work/err")"
title=$(pane '#{pane_title}')
[[ $title == "the title before" ]] || fail "the pane's title is now '$title'"
echo "ok: the pane's title is as it was"
