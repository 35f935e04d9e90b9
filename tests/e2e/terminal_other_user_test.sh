#!/bin/bash
# torvex run as another user than the terminal's owner, as after su: the tmux pane's
# terminal belongs to root, mode 0620 (its group may write, no one else may open it),
# and torvex runs as nobody (runuser), which may use the descriptors it is given but
# not open the terminal by its name. It starts, draws, and a key ends it with 0, the
# settings as before; also where the terminal is not its controlling one (setsid), when
# the descriptor it shares with the shell is non-blocking only while it runs.
#
# usage: terminal_other_user_test.sh TORVEX (as root; skipped, 77, otherwise)
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
keep_going=1
export LC_ALL=C

torvex=$(realpath "$1")
[[ $(id -u) == 0 ]] && id nobody >/dev/null 2>&1 && command -v runuser >/dev/null ||
  { echo "skipped: needs root, runuser and the user nobody"; exit 77; }
chmod 0755 "$work"
source "$(dirname "$0")/lib/tmux.sh"

# The pane's shell (root) leaves its terminal as su finds it, notes its settings, runs
# torvex as nobody with the command in front of it, then notes the settings, whether
# its standard input is non-blocking (the flags of its fdinfo, in octal; 04000 is
# O_NONBLOCK) and the status.
cat >"$work/pane.sh" <<'PANE'
cd "$1"
torvex=$2
shift 2
chown root:tty "$(tty)"
chmod 0620 "$(tty)"
stty -g >before
"$@" runuser -u nobody -- env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 "$torvex" 2>err
status=$?
stty -g >after
awk '/^flags:/ { print (substr($2, length($2) - 3, 1) >= 4) ? "nonblocking" : "blocking" }' \
  /proc/$$/fdinfo/0 >flags
echo $status >status
exec sleep 600
PANE

run() {  # PREFIX...
  case_name="runuser -u nobody${1:+ under $*}"
  local before=$failures
  [[ -n $sock ]] && t kill-server 2>/dev/null
  runs=$((runs + 1))
  sock="$work/tmux-$runs"
  rm -f "$work"/{before,after,status,err,flags}
  t new-session -d -x 80 -y 24 bash "$work/pane.sh" "$work" "$torvex" "$@"
  wait_for 10 drawing || fail "no picture: $(cat "$work/err" 2>/dev/null)"
  t send-keys x
  wait_for 5 test -s "$work/status" || { fail "a key did not end it"; return; }
  [[ $(cat "$work/status") == 0 ]] || fail "status $(cat "$work/status"): $(cat "$work/err")"
  [[ ! -s $work/err ]] || fail "stderr: $(cat "$work/err")"
  cmp -s "$work/before" "$work/after" ||
    fail "settings changed: $(cat "$work/before") -> $(cat "$work/after")"
  [[ $(cat "$work/flags") == blocking ]] || fail "the shell's terminal is left non-blocking"
  ((failures == before)) && echo "ok: $case_name: drew, a key ended it with 0, the terminal as before"
}

run
run setsid -w

exit $((failures > 0))
