#!/bin/bash
# torvex in a large xterm -ti vt340 on a private X server: xterm takes no sixel image
# larger than its graphics size (it says 1000 pixels across at most) and drops a larger
# one whole, margins included. Maximised to 170x58 and 180x76 the screen shows the fire:
# a 4:3 area as large as the text area and that limit hold, within the image's corner
# the limit allows; a key ends torvex with status 0.
#
# usage: sixel_limit_test.sh TORVEX
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
keep_going=1
export LC_ALL=C.UTF-8

torvex=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
term_pid=""
cleanup() {
  [[ -n $term_pid ]] && kill "$term_pid" 2>/dev/null
}
at_exit cleanup
source "$here/lib/xvfb.sh"
start_x 1600x1200

# area: x y width height levels others differing, of the fire on the screen now.
area() {
  import -window root "$work/shot.png" && python3 "$here/lib/fire_area.py" "$work/shot.png"
}

# run GEOMETRY WIDTH HEIGHT: in xterm of GEOMETRY (cells of 6x13, 2 pixels of border),
# the fire fills a WIDTHxHEIGHT area (within a few pixels: its top rows may be dark).
run() {
  case_name="xterm -ti vt340 -geometry $1"
  local want_w=$2 want_h=$3 i x y w h levels others
  rm -f "$work"/{status,err}
  xterm -ti vt340 -geometry "$1+0+0" -xrm 'XTerm*allowWindowOps: false' \
    -e sh "$here/lib/in_terminal.sh" "$work" "$torvex" >"$work/terminal.log" 2>&1 &
  term_pid=$!
  for ((i = 0; i < 40; i++)); do
    sleep 0.25
    read -r x y w h levels others _ < <(area)
    ((w >= want_w - 2 && h >= want_h - 40)) && break
  done
  if ((w >= want_w - 2 && w <= want_w && h >= want_h - 40 && h <= want_h)); then
    ((others == 0)) || fail "$others pixels of the fire area are not band yellow or black"
    echo "ok: $case_name: a ${w}x$h fire area at $x,$y, $levels levels"
  else
    fail "fire area ${w}x$h at $x,$y, want ${want_w}x$want_h: $(cat "$work/err" 2>/dev/null)"
  fi
  xdotool key q
  for ((i = 0; i < 50; i++)); do
    [[ -s $work/status ]] && break
    sleep 0.1
  done
  [[ $(cat "$work/status" 2>/dev/null) == 0 ]] ||
    fail "status $(cat "$work/status" 2>/dev/null), want 0: $(cat "$work/err" 2>/dev/null)"
  kill "$term_pid" 2>/dev/null
  wait "$term_pid" 2>/dev/null
  term_pid=""
}

# 170x58: a text area of 1020x741 above the last row, a picture of 988x741.
run 170x58 988 741
# 180x76: 1080x975, at most 1000 across: 1000x750.
run 180x76 1000 750

exit $((failures > 0))
