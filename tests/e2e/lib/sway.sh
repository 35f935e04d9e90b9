# Sourced by the tests on a Wayland desktop: start_sway starts a headless sway (software
# renderer, no Xwayland, no input devices) as an unprivileged user, and on_sway runs a
# command as that user on it. The calling script has $work (a folder of its own) and a
# fail function (common.sh), and calls stop_sway in its cleanup.
#
# sway will not run as root: as root the compositor and every client run as the user
# nobody, in $work/home with the runtime folder $work/runtime, made theirs. Needs sway
# and setpriv (util-linux).

sway=""       # the compositor's pid (its process group too, under set -m)
socket=""     # its Wayland display, in the runtime folder
as_user=()

# start_sway WxH: a compositor with one output of that size, ready for clients.
start_sway() {
  local i
  mkdir -p "$work/home" "$work/runtime"
  chmod 755 "$work" "$work/home"
  chmod 700 "$work/runtime"
  cat >"$work/home/sway.conf" <<CONF
xwayland disable
output HEADLESS-1 resolution $1 position 0 0
default_border none
CONF
  if ((EUID == 0)); then
    chown -R nobody "$work/home" "$work/runtime"
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  fi
  "${as_user[@]}" env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" PATH=/usr/bin:/bin \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$work/home/sway.conf" >"$work/sway.log" 2>&1 </dev/null &
  sway=$!
  for ((i = 0; i < 500; i++)); do
    socket=$(cd "$work/runtime" && ls wayland-[0-9] 2>/dev/null | head -n 1)
    [[ -n $socket ]] && on_sway swaymsg -t get_version >/dev/null 2>&1 && return 0
    kill -0 "$sway" 2>/dev/null || break
    sleep 0.02
  done
  fail "sway did not start: $(cat "$work/sway.log")"
}

stop_sway() {
  [[ -n $sway ]] && kill -KILL -- "-$sway" 2>/dev/null
  [[ -n $sway ]] && kill -KILL "$sway" 2>/dev/null
  sway=""
}

# on_sway COMMAND...: runs as the compositor's user, on its display only (no X), in a
# UTF-8 locale (wtype reads its text in the locale's encoding); a sanitized build's
# settings go with it.
on_sway() {
  local ipc
  ipc=$(ls "$work/runtime"/sway-ipc.*.sock 2>/dev/null | head -n 1)
  "${as_user[@]}" env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" PATH=/usr/bin:/bin \
    WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc" LC_ALL=C.UTF-8 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} "$@"
}

# shot NAME: a screenshot of the whole output into $work/home/NAME.png (the user's to
# write); prints its path.
shot() {
  on_sway grim "$work/home/$1.png" && echo "$work/home/$1.png"
}

# view FIELD...: the named fields (as JSON, "rect.width" for one inside another) of the
# window of torvex or torvex-saver in sway's tree, one a line, or nothing while there is
# no such window.
view() {
  on_sway swaymsg -t get_tree | python3 -c '
import json, sys
def walk(n):
    if (n.get("app_id") or "").startswith("torvex"):
        for f in sys.argv[1:]:
            v = n
            for part in f.split("."):
                v = v[part]
            print(json.dumps(v))
        sys.exit(0)
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))' "$@"
}
