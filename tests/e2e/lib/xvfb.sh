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
