#!/bin/bash
# A build where the window host's libraries are not to be found: configuring says the
# window host is left out, torvex and torvex-record build without warnings, neither
# loads SDL2 or Xlib, torvex-record writes its PNG and torvex shows the fire in a
# terminal (a tmux pane on a private server) and ends on a key.
#
# usage: build_without_window_test.sh SOURCE_DIR CMAKE CXX_COMPILER
set -euo pipefail
export LC_ALL=C

src=$(realpath "$1")
cmake=$2
cxx=$3
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/tmux.sh"

build="$work/build"
"$cmake" -S "$src" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DBUILD_TESTING=OFF \
  -DTORVEX_WERROR=ON -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure failed"; }
grep -q 'No window host' "$work/configure.log" ||
  { cat "$work/configure.log" >&2; fail "configuring does not say the window host is left out"; }
echo "ok: configured without SDL2 and X11, the window host left out"

"$cmake" --build "$build" --target torvex torvex-record -j4 >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "torvex and torvex-record did not build"; }
echo "ok: torvex and torvex-record built"

for program in torvex torvex-record; do
  needed=$(readelf -d "$build/$program" | grep NEEDED || true)
  if grep -qiE 'libSDL2|libX11' <<<"$needed"; then
    fail "$program loads a window library: $needed"
  fi
done
echo "ok: neither program loads SDL2 or Xlib"

(cd "$work" && "$build/torvex-record" --frames 10 --png x.png) || fail "torvex-record failed"
[ -s "$work/x.png" ] || fail "torvex-record wrote no PNG"
echo "ok: torvex-record wrote its PNG"

new_server
t new-session -d -x 80 -y 24 sh -c \
  "env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 '$build/torvex' 2>'$work/err'; \
   echo \$? >'$work/status.new'; mv '$work/status.new' '$work/status'; exec sleep 600"
wait_for 10 drawing || fail "no picture in the terminal: $(cat "$work/err")"
t send-keys q
wait_for 5 test -s "$work/status" || fail "torvex did not end on a key"
[ "$(cat "$work/status")" = 0 ] || fail "torvex ended with status $(cat "$work/status")"
echo "ok: torvex showed the fire in a terminal and ended on a key"
