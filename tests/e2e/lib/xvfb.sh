# shellcheck shell=bash
# Sourced by the tests that need an X server, after common.sh: start_x starts one of the
# test's own on a display that it picks itself, and points DISPLAY at it.

xvfb=""

# start_x SIZE [XVFB_OPTION...]: an X server with a screen of SIZE (WxH, 24-bit), its
# pid in $xvfb, its messages in $work/xvfb.err; stopped at exit if it still runs.
start_x() {
  local size=$1
  shift
  rm -f "$work/display"
  # -displayfd: the server takes a free display and writes its number when it is ready.
  # -noreset: it would close down for a moment whenever its last client left.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset "$@" 3>"$work/display" \
    2>"$work/xvfb.err" &
  xvfb=$!
  wait_for 10 x_up_or_gone
  [[ -s $work/display ]] || { fail "Xvfb did not start: $(cat "$work/xvfb.err")"; exit 1; }
  export DISPLAY=":$(cat "$work/display")"
}

x_up_or_gone() { [[ -s $work/display ]] || ! kill -0 "$xvfb" 2>/dev/null; }

# stop_x: the X server gone, if it runs.
stop_x() {
  [[ -n $xvfb ]] || return 0
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=""
}
at_exit stop_x

# wait_window PID [NAME]: a visible window named NAME (default torvex) within 5 s, its id
# in $wid, while process PID runs; 1 if none showed or PID ended first.
wait_window() {
  wid=""
  wait_for 5 window_or_gone "$1" "${2:-torvex}"
  [[ -n $wid ]]
}
window_or_gone() {
  wid=$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -n 1)
  [[ -n $wid ]] || gone "$1"
}
