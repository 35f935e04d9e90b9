#!/bin/bash
# torvex and torvex-saver on a Wayland desktop with no X server: a headless sway (the
# pixman renderer, no Xwayland) as an unprivileged user, keys typed through the
# virtual-keyboard protocol (wtype), screenshots taken with grim. The picture is band
# yellow at 4:3 with bars and animates, follows a resize and Alt+Enter; the screen's idle
# time is held off; a letter, a non-Latin character, Escape, and a letter then Ctrl+C
# each end it with 0; closing the window gives 0, the compositor gone 1 and one line;
# torvex-saver --fullscreen, started as swayidle starts it, leaves idle alone and ends on
# SIGTERM (swayidle's resume) or a key. Prints torvex's CPU time over 5 s and the
# pictures it shows a second.
#
#   wayland_test.sh TORVEX TORVEX_SAVER
#
# Needs sway, wtype, grim, setpriv, python3 and ImageMagick.
set -uo pipefail
set -m  # each program in a process group of its own

source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/sway.sh"
source "$(dirname "$0")/lib/band.sh"
job=""
cleanup() {
  [[ -z $job ]] || kill -KILL -- "-$job" 2>/dev/null
  stop_sway
}
at_exit cleanup

# In a sanitized build, memory errors still fail the run, but leaks are not looked for:
# SDL 2.26 starts EGL for every Wayland window (Mesa's software driver here) and leaks
# its keymaps and the driver's state at exit, in libraries unloaded by then, which the
# leak checker can neither name nor be told to pass over.
[[ -n ${ASAN_OPTIONS:-} ]] && export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"

# The compositor's user must be able to run the programs wherever the build is.
mkdir "$work/bin"
cp "$1" "$work/bin/torvex"
cp "$2" "$work/bin/torvex-saver"
chmod 755 "$work/bin" "$work/bin/torvex" "$work/bin/torvex-saver"

start_sway 1280x800

# start COMMAND...: runs COMMAND on sway and waits (5 s at most) for its window; sets job.
start() {
  on_sway "$@" </dev/null >"$work/out" 2>"$work/err" &
  job=$!
  local i
  for ((i = 0; i < 250; i++)); do
    [[ -n $(view app_id 2>/dev/null) ]] && return 0
    kill -0 "$job" 2>/dev/null || fail "$*: ended before its window showed: $(cat "$work/err")"
    sleep 0.02
  done
  fail "$*: no window within 5 s"
}

# ends WHAT STATUS [STDERR_LINES]: the program ends within 4 s with STATUS and that many
# lines on stderr (default none). It takes well under a second; the slack is for a loaded
# machine.
ends() {
  local i status=0 lines
  for ((i = 0; i < 400; i++)); do
    kill -0 "$job" 2>/dev/null || break
    sleep 0.01
  done
  kill -0 "$job" 2>/dev/null && fail "$1: still running 4 s later"
  wait "$job" || status=$?
  job=""
  ((status == $2)) || fail "$1: status $status, want $2; stderr: $(cat "$work/err")"
  lines=$(wc -l <"$work/err")
  ((lines == ${3:-0})) || fail "$1: $lines lines on stderr, want ${3:-0}: $(cat "$work/err")"
  echo "ok: $1"
}

# fire NAME [CROP]: a screenshot (cropped to CROP) in which a quarter is lit, within 5 s;
# prints its path.
fire() {
  local i image lit wrong w h
  for ((i = 0; i < 50; i++)); do
    if image=$(shot "$1"); then
      [[ -n ${2:-} ]] && convert "$image" -crop "$2" +repage "$image"
      read -r lit wrong < <(band_pixels "$image")
      read -r w h < <(identify -format '%w %h\n' "$image")
      if ((lit * 4 >= w * h)); then
        echo "$image"
        return 0
      fi
    fi
    sleep 0.1
  done
  fail "no fire on the output within 5 s: $(cat "$work/err")"
}

# until_view FIELD VALUE: waits (3 s at most) for the window's FIELD to be VALUE.
until_view() {
  local i
  for ((i = 0; i < 150; i++)); do
    [[ $(view "$1") == "$2" ]] && return 0
    sleep 0.02
  done
  fail "the window's $1 is $(view "$1"), want $2"
}

# type_keys WTYPE_ARGS...: types on a virtual keyboard made for it. The window takes the
# seat's new keyboard first (a keyboard comes and goes with each wtype), then the keys.
type_keys() { on_sway wtype -s 500 "$@" || fail "wtype $*"; }

# The picture: 4:3 with bars, band yellow, animating; idle held off; what it costs.
start "$work/bin/torvex"
first=$(fire first) || exit 1
shows "$first" 1280x800 1067x800+106+0 106x800+0+0 107x800+1173+0
second=$(fire second) || exit 1
read -r _ _ _ _ _ _ differing < <(python3 "$(dirname "$0")/lib/fire_area.py" "$first" "$second")
((differing > 0)) || fail "two screenshots of the fire are the same"
echo "ok: 1280x800, the picture 4:3 with bars, band yellow, animating"
[[ $(view inhibit_idle) == true ]] || fail "torvex does not hold the screen's idle time off"
echo "ok: idle held off"
torvex_pid=$(pgrep -g "$job" -x torvex | head -n 1)
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$torvex_pid/stat"; }
before=$(cpu)
start_ns=$(date +%s%N)
sleep 5
after=$(cpu)
end_ns=$(date +%s%N)
awk -v t="$((after - before))" -v hz="$ticks" -v ns="$((end_ns - start_ns))" \
  'BEGIN { printf "torvex under headless sway at 1280x800: %.3f CPU-s/s over 5 s\n", t / hz / (ns / 1e9) }'

# Pacing: a picture a refresh at the adapter's 70.086 Hz, whatever the compositor's own
# 60 Hz frames, counted as the surface commits the client library logs.
type_keys -k Escape
ends "Escape" 0
on_sway env WAYLAND_DEBUG=client "$work/bin/torvex" </dev/null >/dev/null 2>"$work/debug" &
job=$!
sleep 3
kill -TERM -- "-$job"
wait "$job"
job=""
grep 'wl_surface@[0-9]*\.commit' "$work/debug" | tr -d '[]' |
  awk 'NR == 1 { first = $1 } { last = $1; n++ }
       END { if (n > 1) printf "torvex under headless sway: %.1f pictures a second\n", (n - 1) * 1000 / (last - first) }'

# A resize, then Alt+Enter to full screen and back.
start "$work/bin/torvex"
on_sway swaymsg '[app_id=torvex] floating enable, resize set 800 400, move position 0 0' \
  >/dev/null || fail "sway would not resize the window"
until_view rect.width 800
until_view rect.height 400
sleep 0.2  # a refresh at the new size
resized=$(fire resized 800x400+0+0) || exit 1
shows "$resized" 800x400 533x400+133+0 133x400+0+0 134x400+666+0
echo "ok: resized to 800x400, the picture 4:3 with bars"
type_keys -M alt -k Return -m alt
until_view fullscreen_mode 1
sleep 0.2
full=$(fire full) || exit 1
shows "$full" 1280x800 1067x800+106+0 106x800+0+0 107x800+1173+0
echo "ok: Alt+Enter, full screen"
type_keys -M alt -k Return -m alt
until_view fullscreen_mode 0
kill -0 "$job" 2>/dev/null || fail "Alt+Enter ended torvex"
echo "ok: Alt+Enter again, a window"
type_keys -k Escape
ends "Escape after the resize and full screen" 0

# Every key ends it: one torvex a key.
for keys in "a" "я" "-k Escape" "a -M ctrl c -m ctrl"; do
  start "$work/bin/torvex"
  # shellcheck disable=SC2086  # the words are wtype's arguments
  type_keys $keys
  ends "wtype $keys" 0
done
start "$work/bin/torvex"
type_keys -M ctrl c -m ctrl
ends "Ctrl+C" 130

# The window closed as the compositor closes it (an xdg close).
start "$work/bin/torvex"
on_sway swaymsg '[app_id=torvex] kill' >/dev/null || fail "sway would not close the window"
ends "the window closed" 0

# The saver as swayidle runs it: a shell command; its resume sends SIGTERM.
start sh -c "exec $work/bin/torvex-saver --fullscreen"
until_view fullscreen_mode 1
saver=$(fire saver) || exit 1
shows "$saver" 1280x800 1067x800+106+0 106x800+0+0 107x800+1173+0
[[ $(view inhibit_idle) == false ]] || fail "torvex-saver --fullscreen holds the idle time off"
echo "ok: torvex-saver --fullscreen, full screen, idle left alone"
kill -TERM -- "-$job"
ends "torvex-saver --fullscreen on SIGTERM" 143
start sh -c "exec $work/bin/torvex-saver --fullscreen"
type_keys x
ends "torvex-saver --fullscreen on a key" 0

# The compositor gone under torvex.
start "$work/bin/torvex"
kill -KILL -- "-$sway"
sway=""
ends "the compositor gone" 1 1
grep -q '^torvex: lost the connection to the display server' "$work/err" ||
  fail "the compositor gone: $(cat "$work/err")"
