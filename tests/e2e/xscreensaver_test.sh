#!/bin/bash
# torvex-saver under the real screen-saver daemon, on Xvfb (a display of its own): the
# daemon activated shows the fire on the whole screen; told to cycle, it ends its hack
# with SIGTERM and logs a normal end; deactivated, its hack is gone within 3 s. Then
# the daemon's settings preview it in a window of theirs.
#
#   xscreensaver_test.sh TORVEX_SAVER
#
# The daemon will not run as root: as root the test runs it, and the saver, as the
# user nobody, with a home of its own in a temporary folder. Needs xscreensaver, Xvfb,
# setpriv (util-linux), x11-utils and ImageMagick.
set -uo pipefail
set -m  # the daemon in a process group of its own, with its helpers

source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/xvfb.sh"
source "$(dirname "$0")/lib/band.sh"
daemon=""
settings=""
cleanup() {
  [[ -z $daemon ]] || kill -KILL -- "-$daemon" 2>/dev/null
  [[ -z $settings ]] || kill -KILL -- "-$settings" 2>/dev/null
}
at_exit cleanup

# The daemon's user must be able to run the saver wherever the build is: a copy in its
# home, named in its settings with the full path, picked as the only hack.
home=$work/home
mkdir "$home"
cp "$1" "$home/torvex-saver"
cat >"$home/.xscreensaver" <<CONF
mode: one
selected: 0
timeout: 0:30:00
lock: False
fade: False
unfade: False
splash: False
dpmsEnabled: False
programs: $home/torvex-saver --root \n
CONF
chmod 755 "$work" "$home"
as_user=()
if ((EUID == 0)); then
  chown -R nobody "$home"
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi

start_x 1280x1024
# as_daemon COMMAND...: runs as the daemon's user, with its home and nothing else of ours.
as_daemon() { "${as_user[@]}" env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin "$@"; }

as_daemon xscreensaver -no-splash -verbose >"$work/daemon.log" 2>&1 </dev/null &
daemon=$!
answers() { as_daemon xscreensaver-command -version >/dev/null 2>&1 || gone "$daemon"; }
wait_for 10 answers
gone "$daemon" && fail "the daemon ended: $(cat "$work/daemon.log")"
as_daemon xscreensaver-command -version >/dev/null 2>&1 ||
  fail "the daemon did not answer within 10 s: $(cat "$work/daemon.log")"

# hack: the pid of the saver the daemon runs; hacking: it runs one.
hack() { pgrep -f "^$home/torvex-saver --root" | head -n 1; }
hacking() { [[ -n $(hack) ]]; }
resting() { ! hacking; }

as_daemon xscreensaver-command -activate >/dev/null || fail "cannot activate the daemon"
wait_for 5 hacking || fail "the daemon ran no torvex-saver within 5 s: $(cat "$work/daemon.log")"
wait_fire "$work/screen.png" root
shows "$work/screen.png" 1280x1024 1280x960+0+32 1280x32+0+0 1280x32+0+992

# The next hack in place of this one: the daemon sends SIGTERM, and a hack that dies of
# it has ended normally; one that exits with a status has not.
first=$(hack)
as_daemon xscreensaver-command -cycle >/dev/null || fail "cannot cycle the daemon"
wait_for 5 grep -q "child pid $first (.*) exited" "$work/daemon.log"
grep -q "child pid $first (.*) exited normally with SIGTERM" "$work/daemon.log" ||
  fail "the cycled hack did not end normally: $(grep -i torvex "$work/daemon.log")"
wait_for 5 hacking || fail "the daemon ran no torvex-saver within 5 s of the cycle"

as_daemon xscreensaver-command -deactivate >/dev/null || fail "cannot deactivate the daemon"
start=$(date +%s%N)
# Well under a second; the slack is for a loaded machine and the sanitized build.
wait_for 10 resting || fail "torvex-saver still running 10 s after the deactivation"
took=$((($(date +%s%N) - start) / 1000000))
echo "deactivated: the saver gone after $took ms"
# Beyond starting and ending its hacks, the daemon speaks of one only when it failed.
grep -i torvex "$work/daemon.log" |
  grep -v -e ': forked "' -e ': killing pid ' -e ') exited normally with SIGTERM$' &&
  fail "the daemon reported on torvex-saver"

as_daemon xscreensaver-command -exit >/dev/null

# The settings run the selected hack's own line with their preview's window after it:
# "torvex-saver --root --window-id 0x...". The window given wins.
as_daemon xscreensaver-settings >"$work/settings.log" 2>&1 </dev/null &
settings=$!
preview=""
previewing() {
  preview=$(pgrep -a -f "^$home/torvex-saver --root --window-id " | head -n 1)
  [[ -n $preview ]]
}
wait_for 10 previewing || fail "the settings ran no preview within 10 s: $(cat "$work/settings.log")"
wait_fire "$work/preview.png" "${preview##* }"
echo "the settings' preview shows the fire in window ${preview##* }"
kill -TERM -- "-$settings"
wait "$settings" 2>/dev/null
settings=""
no_saver() { ! pgrep -f "^$home/torvex-saver" >/dev/null; }
wait_for 3 no_saver || fail "the preview still running 3 s after the settings"
grep -i torvex "$work/settings.log" && fail "the settings reported on torvex-saver"
echo "xscreensaver: all checks passed"
