#!/bin/bash
# torvex-saver on a real X server (Xvfb, a display of its own), with a stand-in for a
# screen-saver daemon: the fire in the daemon's window and the roads out of it, a
# window given by ID that is then resized, the root window, full screen until a key,
# a click or a mouse move, and the command line.
#
#   saver_test.sh TORVEX_SAVER SAVER_DAEMON
#
# Needs Xvfb, xdotool, x11-utils and ImageMagick.
set -uo pipefail
set -m  # background jobs keep SIGINT, as a program started from a shell does

saver=$(realpath "$1")
daemon=$(realpath "$2")
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/xvfb.sh"
source "$(dirname "$0")/lib/band.sh"
pid=""
daemon_pid=""
cleanup() {
  [[ -z $pid ]] || kill -KILL "$pid" 2>/dev/null
  [[ -z $daemon_pid ]] || kill -KILL "$daemon_pid" 2>/dev/null
}
at_exit cleanup

# --- The stand-in daemon ---------------------------------------------------------------
# daemon_start [WxH]: the daemon and its window (full screen by default), spoken to
# through two pipes; sets wid.
daemon_start() {
  rm -f "$work/to" "$work/from"
  mkfifo "$work/to" "$work/from"
  "$daemon" "$@" <"$work/to" >"$work/from" 2>"$work/daemon.err" &
  daemon_pid=$!
  exec {to}>"$work/to" {from}<"$work/from"
  local word
  read -r -t 10 -u "$from" word wid && [[ $word == window ]] ||
    fail "the daemon made no window: $(cat "$work/daemon.err")"
}
# say COMMAND...: a command to the daemon; its answer in $reply.
say() {
  echo "$*" >&"$to"
  read -r -t 20 -u "$from" reply || fail "no answer from the daemon to '$*'"
}
daemon_stop() {
  exec {to}>&- {from}<&-
  wait "$daemon_pid"
  daemon_pid=""
}
# ends_within WHAT STATUS SECONDS: the daemon's answer says the saver it ran ended with
# STATUS (-N: died of signal N) in less than SECONDS, and nothing was printed.
ends_within() {
  local word status took
  read -r word status took <<<"$reply"
  [[ $word == ended ]] || fail "$1: torvex-saver did not end ($reply)"
  [[ $status == "$2" ]] || fail "$1: status $status, expected $2: $(cat "$work/daemon.err")"
  awk -v t="$took" -v limit="$3" 'BEGIN { exit !(t < limit) }' ||
    fail "$1: took $took s, more than $3 s"
  [[ ! -s $work/daemon.err ]] || fail "$1: stderr: $(cat "$work/daemon.err")"
  echo "$1: ended in $took s"
}

# moved: a screenshot of the window in b.png differs from a.png; the count of pixels
# that differ in $changed.
moved() {
  import -window "$wid" "$work/b.png" || fail "cannot take a screenshot of window $wid"
  changed=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)
  awk -v n="$changed" 'BEGIN { exit !(n + 0 > 0) }'
}

# ends_soon WHAT SECONDS: process $pid ends within SECONDS, its status in $status.
ends_soon() {
  wait_for "$2" gone "$pid" || fail "$1: still running $2 s later"
  status=0
  wait "$pid" || status=$?
  pid=""
}

start_x 1280x1024

# --- In the daemon's window: the picture, then SIGTERM -------------------------------
daemon_start
say run "$saver" --root
pid=${reply#pid }
wait_fire "$work/a.png"
shows "$work/a.png" 1280x1024 1280x960+0+32 1280x32+0+0 1280x32+0+992
wait_for 2 moved || fail "the picture did not change within 2 s ($changed)"
say term
pid=""
# It takes a few milliseconds; the slack is for a loaded machine.
ends_within "SIGTERM" -15 2
daemon_stop

# --- The window destroyed before any signal ------------------------------------------
daemon_start
say run "$saver" --root
pid=${reply#pid }
wait_fire "$work/a.png"
say destroy
pid=""
ends_within "the window destroyed" 0 3
daemon_stop

# --- A window given by ID (decimal), then resized ------------------------------------
daemon_start 800x600
"$saver" --window-id "$((wid))" 2>"$work/err" &
pid=$!
wait_fire "$work/a.png"
shows "$work/a.png" 800x600 800x600+0+0
# A burst of sizes, one of them a single pixel, then the last one.
for size in "640 480" "1 1" "300 900" "1000 500"; do say resize $size; done
wait_shows "$wid" "$work/r.png" 1000x500 667x500+166+0 166x500+0+0 167x500+833+0
say destroy
daemon_stop
ends_soon "--window-id, its window gone" 3
((status == 0)) || fail "--window-id: status $status after the window went: $(cat "$work/err")"
[[ ! -s $work/err ]] || fail "--window-id: stderr: $(cat "$work/err")"

# --- Every stop signal; the single-dash spelling; hex ---------------------------------
daemon_start 320x240
for sig in INT:130 HUP:129 TERM:143; do
  "$saver" -window-id "$wid" 2>"$work/err" &
  pid=$!
  wait_fire "$work/a.png"
  kill -"${sig%:*}" "$pid"
  ends_soon "SIG${sig%:*}" 2
  ((status == ${sig#*:})) || fail "SIG${sig%:*}: status $status, expected ${sig#*:}"
  [[ ! -s $work/err ]] || fail "SIG${sig%:*}: stderr: $(cat "$work/err")"
done
say destroy
daemon_stop

# --- A preview's command line: --root and --window-id, the window given wins ----------
# The daemon's settings run the hack's own line (--root) with the preview's window after
# it; $XSCREENSAVER_WINDOW, here bogus, names no window, so the picture shows only in
# the window given.
daemon_start 400x300
for args in "--root --window-id $wid" "-window-id $wid -root" "-root -window-id=$wid --"; do
  # shellcheck disable=SC2086
  XSCREENSAVER_WINDOW=bogus "$saver" $args 2>"$work/err" &
  pid=$!
  wait_fire "$work/a.png"
  shows "$work/a.png" 400x300 400x300+0+0
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  pid=""
  ((status == 143)) || fail "$args: status $status after SIGTERM: $(cat "$work/err")"
  [[ -s $work/err ]] && fail "$args: stderr: $(cat "$work/err")"
done
say destroy
daemon_stop

# --- The root window, where no daemon says otherwise ---------------------------------
env -u XSCREENSAVER_WINDOW "$saver" --root 2>"$work/err" &
pid=$!
wait_fire "$work/a.png" root
shows "$work/a.png" 1280x1024 1280x960+0+32 1280x32+0+0 1280x32+0+992
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
((status == 143)) || fail "root window, SIGTERM: status $status"

# --- Full screen: any key, a click, a mouse move ends it -----------------------------
# start_full_screen: torvex-saver --fullscreen, its window in $fs once it shows.
start_full_screen() {
  "$saver" --fullscreen 2>"$work/err" &
  pid=$!
  if ! wait_window "$pid"; then
    gone "$pid" && fail "--fullscreen ended before its window showed: $(cat "$work/err")"
    fail "--fullscreen: no window within 5 s"
  fi
  fs=$wid
}
expect_end() {  # what: ends within 3 s with status 0
  ends_soon "$1" 3
  ((status == 0)) || fail "$1: status $status: $(cat "$work/err")"
}

xdotool mousemove 640 512
start_full_screen
wait_fire "$work/a.png" "$fs"
shows "$work/a.png" 1280x1024 1280x960+0+32 1280x32+0+0 1280x32+0+992
xdotool windowfocus --sync "$fs"
xdotool key shift  # a lone modifier: no byte for the program, still a key
expect_end "--fullscreen, a key"

start_full_screen
xdotool click 1
expect_end "--fullscreen, a click"

start_full_screen
# Up and drawing, and still running past the first second (when the pointer has
# settled) without input: the span of that check, not a wait for anything.
wait_fire "$work/a.png" "$fs"
sleep 1.2
kill -0 "$pid" || fail "--fullscreen ended without input"
xdotool mousemove_relative 40 30
expect_end "--fullscreen, a mouse move"

# --- With no option: a window of its own, as torvex shows it ------------------------
"$saver" 2>"$work/err" &
pid=$!
wait_window "$pid" || fail "no option: no window within 5 s: $(cat "$work/err")"
own=$wid
wait_fire "$work/a.png" "$own"
shows "$work/a.png" 960x720 960x720+0+0
xdotool windowfocus --sync "$own"
xdotool key space
expect_end "no option, a key"

# --- An X server without shared memory: the picture goes as ordinary requests --------
stop_x
start_x 1280x1024 -extension MIT-SHM
daemon_start
say run "$saver" --root
wait_fire "$work/a.png"
shows "$work/a.png" 1280x1024 1280x960+0+32 1280x32+0+0 1280x32+0+992
say term
ends_within "SIGTERM, no shared memory" -15 2
daemon_stop

# --- The command line ---------------------------------------------------------------
# run_saver STATUS ARGS...: torvex-saver with ARGS exits with STATUS.
run_saver() {
  local want=$1
  shift
  status=0
  timeout 10 "$saver" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
  ((status == want)) || fail "torvex-saver $*: status $status, expected $want: $(cat "$work/err")"
}
one_line() {  # what
  [[ $(wc -l <"$work/err") == 1 ]] && grep -q '^torvex-saver: ' "$work/err" ||
    fail "$1: expected one line from torvex-saver on stderr, got: $(cat "$work/err")"
}
for args in "--bogus" "--window-id" "--window-id zz" "--window-id 0x" "--window-id 0" \
            "--window-id 077x" "--root --fullscreen" "--fullscreen -window-id 1" "--root=1" \
            "--root -root" "-window-id 1 --window-id 2" "x" "--root -- x" "-- --root"; do
  # shellcheck disable=SC2086
  run_saver 2 $args
  one_line "torvex-saver $args"
done
run_saver 1 --window-id 0x1fffffff
one_line "no such window"
grep -q 0x1fffffff "$work/err" || fail "no such window: the message does not name it"
XSCREENSAVER_WINDOW=bogus run_saver 1 --root
one_line "a bad XSCREENSAVER_WINDOW"
DISPLAY=:99999 run_saver 1 --root
one_line "no display"
run_saver 0 --help
grep -q -- --window-id "$work/out" || fail "--help does not mention --window-id"
run_saver 0 -version
grep -qx 'torvex-saver [0-9.]*' "$work/out" || fail "--version says '$(cat "$work/out")'"
# Help and version that cannot be written fail, and say so.
for option in --help --version; do
  status=0
  "$saver" "$option" >/dev/full 2>"$work/err" || status=$?
  ((status == 1)) || fail "$option to a full disk: status $status, expected 1"
  one_line "$option to a full disk"
  grep -q 'No space left on device' "$work/err" || fail "$option to a full disk: $(cat "$work/err")"
done

echo "saver: all checks passed"
