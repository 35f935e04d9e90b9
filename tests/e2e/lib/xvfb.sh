# Sourced by the window tests: start_x starts an X server on the first free display (its
# pid in $xvfb, its messages in $work/xvfb.err) and points DISPLAY at it.

start_x() {
  local i
  rm -f "$work/display"
  # -noreset: the server would close down for a moment whenever its last client left.
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.err" &
  xvfb=$!
  for ((i = 0; i < 500; i++)); do
    [[ -s $work/display ]] && break
    sleep 0.01
  done
  [[ -s $work/display ]] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.err")" >&2; exit 1; }
  export DISPLAY=":$(cat "$work/display")"
}

# start_x_in FIRST LAST SIZE [XVFB_OPTION...]: as start_x, on the first free display
# from FIRST to LAST (a range of the test's own, where other tests never look), with a
# screen of SIZE (WxH).
start_x_in() {
  local n i
  for ((n = $1; n <= $2; n++)); do
    rm -f "$work/display"
    # Ready when it writes its number; gone at once when another server has the display.
    # A lock left by a server that was killed outright it takes over by itself.
    Xvfb ":$n" -displayfd 3 -screen 0 "${3}x24" -nolisten tcp -noreset "${@:4}" \
      3>"$work/display" 2>"$work/xvfb.err" &
    xvfb=$!
    for ((i = 0; i < 500; i++)); do
      [[ -s $work/display ]] && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.01
    done
    if [[ -s $work/display ]]; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    xvfb=""
  done
  echo "FAIL: no free X display from :$1 to :$2: $(cat "$work/xvfb.err")" >&2
  exit 1
}
