#!/bin/bash
# A long recording stopped by a signal keeps what it has: the exit status is 128 + the
# signal, the GIF is whole (trailer written, every picture complete), the PNG is the
# last frame shown (the same pixels as the last raw frame), and no hidden temporary
# file is left beside the targets.
#
# usage: record_interrupt_test.sh TORVEX_RECORD
set -uo pipefail
rec=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL ($case): $*" >&2; failures=$((failures + 1)); }

# Waits up to $2 tenths of a second for process $1 to end; 1 if it is still running.
wait_gone() {
  for ((i = 0; i < $2; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

for case in "INT 130" "TERM 143" "HUP 129"; do
  read -r sig want <<<"$case"
  rm -rf run && mkdir run && cd run || exit 1
  mkfifo raw.fifo
  tail -c 192000 <raw.fifo >last.rgb &
  reader=$!
  "$rec" --frames 100000000 --gif x.gif --png x.png --raw raw.fifo 2>err &
  pid=$!
  # Let the recording get well under way: a few dozen GIF pictures in the temp file.
  for ((i = 0; i < 300; i++)); do
    size=$(stat -c %s .x.gif.?????? 2>/dev/null || echo 0)
    ((size > 1000000)) && break
    sleep 0.1
  done
  ((size > 1000000)) || fail "the GIF did not grow past 1 MB in 30 s"
  kill -s "$sig" "$pid"
  if ! wait_gone "$pid" 200; then
    fail "still running 20 s after SIG$sig"
    kill -KILL "$pid"
  fi
  wait "$pid"
  status=$?
  wait "$reader"
  ((status == want)) || fail "exit status $status, want $want; stderr: $(cat err)"
  [[ -s err ]] && fail "stderr is not a terminal, yet it says: $(cat err)"
  leftover=$(ls -A | grep -v -x -e x.gif -e x.png -e raw.fifo -e last.rgb -e err)
  [[ -z $leftover ]] || fail "left behind: $leftover"
  if ! info=$(gifsicle --info x.gif 2>&1) || grep -qi -e warning -e error <<<"$info"; then
    fail "gifsicle rejects the GIF: $info"
  fi
  pictures=$(sed -n 's/^\* x.gif \([0-9]*\) images$/\1/p' <<<"$info")
  ((${pictures:-0} >= 20)) || fail "the GIF has ${pictures:-no} pictures, want 20 or more"
  if ! png=$(pngcheck x.png); then
    fail "pngcheck rejects the PNG: $png"
  fi
  grep -q '320x200, 8-bit palette' <<<"$png" || fail "PNG is not 320x200 indexed: $png"
  [[ $(stat -c %s last.rgb) == 192000 ]] || fail "no whole raw frame was written"
  convert x.png -depth 8 rgb:png.rgb
  cmp -s png.rgb last.rgb || fail "the PNG is not the last frame shown"
  cd .. || exit 1
done
# Signals while the raw stream's reader has stopped reading, so that the recorder is
# blocked writing a full pipe: the write goes on once the reader reads again and the run
# stops at the next frame, rather than failing with a broken frame.
case="INT twice, pipe full"
rm -rf run && mkdir run && cd run || exit 1
mkfifo raw.fifo
{ sleep 2; cat >/dev/null; } <raw.fifo &
reader=$!
"$rec" --frames 100000000 --png x.png --raw raw.fifo 2>err &
pid=$!
sleep 0.5
kill -INT "$pid"
sleep 0.3
kill -INT "$pid"
wait_gone "$pid" 200 || { fail "still running 20 s after SIGINT"; kill -KILL "$pid"; }
wait "$pid"
status=$?
wait "$reader"
((status == 130)) || fail "exit status $status, want 130; stderr: $(cat err)"
pngcheck -q x.png || fail "no valid PNG"
cd .. || exit 1

# Ctrl+C in a pipeline into a reader that the same Ctrl+C ends (as it ends ffmpeg): the
# raw stream's end goes away under the recorder, and the files are still kept.
case="INT to a whole pipeline"
rm -rf run && mkdir run && cd run || exit 1
# The wrapper outlives the Ctrl+C to note the status; both ends of the pipe take it with
# SIGINT at its default, as from an interactive shell.
setsid bash -c 'echo $$ >pgid
  trap "" INT
  env --default-signal=INT "$0" --frames 100000000 --gif x.gif --png x.png --raw - 2>err |
    env --default-signal=INT cat >/dev/null
  echo "${PIPESTATUS[0]}" >status' "$rec" &
wrapper=$!
for ((i = 0; i < 300; i++)); do
  size=$(stat -c %s .x.gif.?????? 2>/dev/null || echo 0)
  ((size > 1000000)) && break
  sleep 0.1
done
kill -INT -- "-$(cat pgid)"
wait_gone "$wrapper" 200 || { fail "still running 20 s after SIGINT"; kill -KILL -- "-$(cat pgid)"; }
[[ $(cat status 2>/dev/null) == 130 ]] || fail "exit status $(cat status 2>/dev/null), want 130: $(cat err)"
[[ ! -s err || $(cat err) == "torvex-record: cannot write -: Broken pipe" ]] ||
  fail "stderr: $(cat err)"
gifsicle --info x.gif >/dev/null || fail "gifsicle rejects the GIF"
pngcheck -q x.png || fail "no valid PNG"
leftover=$(ls -A | grep -v -x -e x.gif -e x.png -e err -e pgid -e status)
[[ -z $leftover ]] || fail "left behind: $leftover"
cd .. || exit 1

exit $((failures > 0))
