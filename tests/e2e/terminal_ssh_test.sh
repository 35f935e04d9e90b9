#!/bin/bash
# torvex over a real ssh with a round trip of 0.3 s, in xterm -ti vt340 on a private X
# server: a private sshd on 127.0.0.1 (a port of its own), a relay in front of it that
# holds every byte 0.15 s each way (delay_relay.py), then the same at 1 MB/s with as
# much buffered as comes. torvex on the far side draws sixel (a screenshot shows the fire
# in the screen's own levels of yellow), a key ends it with status 0 (within 3 s: the
# terminal is never far behind), and the remote shell then finds nothing in its input:
# no late answer reaches it.
#
# usage: terminal_ssh_test.sh TORVEX
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
export LC_ALL=C.UTF-8

torvex=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
sshd="" relay="" term_pid=""
cleanup() {
  [[ -z $term_pid ]] || kill "$term_pid" 2>/dev/null
  [[ -z $relay ]] || kill "$relay" 2>/dev/null
  [[ -z $sshd ]] || kill "$sshd" 2>/dev/null
}
at_exit cleanup

# The private sshd: its own host key, one key allowed in, the user running the test.
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key" || fail "no host key"
ssh-keygen -q -t ed25519 -N '' -f "$work/id" || fail "no user key"
cp "$work/id.pub" "$work/authorized_keys"
# sshd wants its privilege separation directory even where it runs unprivileged.
[[ -d /run/sshd ]] || mkdir -p /run/sshd 2>/dev/null
for attempt in 1 2 3; do
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$work/sshd_config" <<CONFIG
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
X11Forwarding no
PrintMotd no
PrintLastLog no
CONFIG
  /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
  sshd=$!
  wait_for 5 python3 -c "import socket; socket.create_connection(('127.0.0.1', $port))" \
    2>/dev/null && break
  kill "$sshd" 2>/dev/null
  wait "$sshd" 2>/dev/null
  sshd=""
done
[[ -n $sshd ]] || fail "sshd did not start: $(cat "$work/sshd.log")"

source "$here/lib/xvfb.sh"
start_x 1600x1200

# The far side: torvex, its status, and then, once any late answer would have come,
# what the shell finds in its input.
cat >"$work/remote.sh" <<'REMOTE'
cd "$1"
export LC_ALL=C.UTF-8
sleep 0.5
env -u DISPLAY -u WAYLAND_DISPLAY "$2" 2>err
echo $? >status
sleep 1.5
stty -icanon -echo min 0 time 3
cat -v >left.new && mv left.new left
exec sleep 600
REMOTE

shot() { import -window root "$work/$1.png"; }
shown() {
  shot wait
  read -r _ _ w h _ _ _ < <(python3 "$here/lib/fire_area.py" "$work/wait.png")
  ((w >= 320 && h >= 240))
}

# Sixel shows the screen's own pixels: the fire's levels of yellow and no more than the
# band palette's 64; half blocks would mix neighbours, or show 256-colour steps.
sixel_levels() { ((levels >= 30 && levels <= 64 && others == 0)); }
in_sixel() {
  shot sixel
  read -r _ _ _ _ levels others _ < <(python3 "$here/lib/fire_area.py" "$work/sixel.png")
  sixel_levels
}

# link RATE NAME: torvex in xterm -ti vt340 over ssh through a relay that holds each way
# 0.15 s and carries RATE bytes a second (0: as many as come).
link() {
  link=$2
  rm -f "$work"/{status,left,err}
  coproc relay_out { exec python3 "$here/delay_relay.py" "$port" 0.15 "$1"; }
  relay=$relay_out_PID
  local relay_port
  read -r -t 10 relay_port <&"${relay_out[0]}" || fail "the relay did not start"
  xterm -ti vt340 -geometry 90x40+0+0 -xrm 'XTerm*allowWindowOps: false' -e \
    ssh -F /dev/null -p "$relay_port" -i "$work/id" -o BatchMode=yes \
    -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -t \
    "$(id -un)@127.0.0.1" bash "$work/remote.sh" "$work" "$torvex" >"$work/xterm.log" 2>&1 &
  term_pid=$!

  wait_for 30 shown || fail "$link: no fire on the screen over ssh: $(cat "$work/xterm.log" "$work/err" 2>/dev/null)"
  # Drawn in cells until the answers come (late on a loaded machine), then in sixel.
  wait_for 20 in_sixel
  for i in one two three four; do
    shot "$i"
    sleep 0.4
  done
  read -r x y w h levels others differ < \
    <(python3 "$here/lib/fire_area.py" "$work"/{one,two,three,four}.png)
  sixel_levels ||
    fail "$link: not sixel: ${w}x$h fire area with $levels levels of yellow, $others other pixels: $(cat "$work/err" 2>/dev/null)"
  ((differ > 0)) || fail "$link: the picture does not move"

  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  start=$EPOCHREALTIME
  xdotool key q
  wait_for 10 test -s "$work/status" || fail "$link: a key did not end torvex"
  took=$(python3 -c "print(round($EPOCHREALTIME - $start, 2))")
  python3 -c "exit($took > 3)" || fail "$link: torvex ended $took s after the key"
  [[ $(cat "$work/status") == 0 ]] || fail "$link: status $(cat "$work/status"): $(cat "$work/err")"
  [[ ! -s $work/err ]] || fail "$link: torvex wrote to stderr: $(cat "$work/err")"
  wait_for 10 test -e "$work/left" || fail "$link: the remote shell did not look at its input"
  [[ ! -s $work/left ]] || fail "$link: the remote shell read $(cat "$work/left")"
  echo "ok: over ssh with $link: sixel (${w}x$h, $levels levels of yellow);" \
    "a key ended torvex in $took s (through the link), and the remote shell read nothing"
  kill "$term_pid" "$relay" 2>/dev/null
  wait "$term_pid" "$relay" 2>/dev/null
  term_pid="" relay=""
}

link 0 "a round trip of 0.3 s"
# A narrow link with deep buffers: the answers keep the terminal from falling behind.
link 1000000 "a round trip of 0.3 s at 1 MB/s"
