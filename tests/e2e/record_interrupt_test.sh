#!/bin/bash
# A long recording stopped by a signal keeps what it has: the exit status is 128 + the
# signal, the GIF is whole (trailer written, every picture complete), the PNG is the
# last frame shown (the same pixels as the last raw frame), and no hidden temporary
# file is left beside the targets. A recorder blocked on a FIFO or a pipe that nobody
# reads ends within a second of INT or TERM all the same.
#
# usage: record_interrupt_test.sh TORVEX_RECORD
set -uo pipefail
rec=$(realpath "$1")
source "$(dirname "$0")/lib/common.sh"
keep_going=1
cd "$work" || { fail "cannot enter $work"; exit 1; }

# Size of the largest nameless file that the processes named are writing: the
# recorder's temporary files have no name to look at.
writing_size() {
  local pid fd size max=0
  for pid; do
    for fd in /proc/"$pid"/fd/*; do
      [[ $(readlink "$fd" 2>/dev/null) == *" (deleted)" ]] || continue
      size=$(stat -L -c %s "$fd" 2>/dev/null) || continue
      ((size > max)) && max=$size
    done
  done
  echo "$max"
}

# well_under_way PID...: the recorder is writing files of a few dozen pictures (one of
# more than 1 MB in its temporary files), or has ended; the size in $size.
well_under_way() {
  size=$(writing_size "$@")
  ((size > 1000000)) || gone "$1"
}

# stuck PID: the process sleeps in the kernel until its output can take more (in poll,
# or in a write to a full pipe): it draws no more frames until then. A poll wakes now
# and then to look for signals: one look that finds it there is enough.
stuck() {
  local wchan
  wchan=$(cat "/proc/$1/wchan" 2>/dev/null)
  [[ $wchan == poll_schedule_timeout* || $wchan == *pipe_write* ]]
}
stuck_or_gone() { stuck "$1" || gone "$1"; }

# A recorder that ended without opening raw.fifo leaves its reader waiting in open(): a
# moment's writer of our own lets it through to end of file.
unblock_reader() {
  exec 3<>raw.fifo
  exec 3>&-
}

# The WebP output where the recorder was built with it.
webp=()
"$rec" --help | grep -q -e --webp && webp=(--webp x.webp)

for case_name in "INT 130" "TERM 143" "HUP 129"; do
  read -r sig want <<<"$case_name"
  rm -rf run && mkdir run && cd run || { fail "cannot make $work/run"; exit 1; }
  mkfifo raw.fifo
  tail -c 192000 <raw.fifo >last.rgb &
  reader=$!
  "$rec" --frames 100000000 --gif x.gif --png x.png --apng x.apng "${webp[@]}" \
    --raw raw.fifo 2>err &
  pid=$!
  # Let the recording get well under way.
  wait_for 30 well_under_way "$pid"
  ((size > 1000000)) || fail "no file grew past 1 MB in 30 s"
  kill -s "$sig" "$pid"
  if ! wait_for 20 gone "$pid"; then
    fail "still running 20 s after SIG$sig"
    kill -KILL "$pid"
  fi
  wait "$pid"
  status=$?
  unblock_reader
  wait "$reader"
  ((status == want)) || fail "exit status $status, want $want; stderr: $(cat err)"
  [[ ! -s err ]] || fail "stderr is not a terminal, yet it says: $(cat err)"
  leftover=$(ls -A | grep -v -x -e x.gif -e x.png -e x.apng -e x.webp -e raw.fifo \
    -e last.rgb -e err)
  [[ -z $leftover ]] || fail "left behind: $leftover"
  if ! info=$(gifsicle --info x.gif 2>&1) || grep -qi -e warning -e error <<<"$info"; then
    fail "gifsicle rejects the GIF: $info"
  fi
  pictures=$(sed -n 's/^\* x.gif \([0-9]*\) images$/\1/p' <<<"$info")
  ((${pictures:-0} >= 20)) || fail "the GIF has ${pictures:-no} pictures, want 20 or more"
  pngcheck -q x.apng || fail "pngcheck rejects the APNG"
  ((${#webp[@]} == 0)) || webpinfo -quiet x.webp || fail "webpinfo rejects the WebP"
  if ! png=$(pngcheck x.png); then
    fail "pngcheck rejects the PNG: $png"
  fi
  grep -q '320x200, 8-bit palette' <<<"$png" || fail "PNG is not 320x200 indexed: $png"
  [[ $(stat -c %s last.rgb) == 192000 ]] || fail "no whole raw frame was written"
  convert x.png -depth 8 rgb:png.rgb
  cmp -s png.rgb last.rgb || fail "the PNG is not the last frame shown"
  cd ..
done
# Signals while the raw stream's reader has stopped reading, so that the recorder is
# blocked writing a full pipe: the stream is given up and the run stops with the PNG
# whole. The reader reads again only once the recorder has ended.
case_name="INT twice, pipe full"
rm -rf run && mkdir run && cd run || { fail "cannot make $work/run"; exit 1; }
mkfifo raw.fifo resume
{ read -r _ <resume; cat >/dev/null; } <raw.fifo &
reader=$!
"$rec" --frames 100000000 --png x.png --raw raw.fifo 2>err &
pid=$!
wait_for 10 stuck_or_gone "$pid" || fail "the recorder did not wait for its reader within 10 s"
! gone "$pid" || fail "the recorder ended by itself: $(cat err)"
kill -INT "$pid"
# A second Ctrl+C, if it is still stopping a moment later.
wait_for 0.3 gone "$pid" || kill -INT "$pid" 2>/dev/null
wait_for 20 gone "$pid" || { fail "still running 20 s after SIGINT"; kill -KILL "$pid"; }
wait "$pid"
status=$?
unblock_reader
echo >resume
wait "$reader"
((status == 130)) || fail "exit status $status, want 130; stderr: $(cat err)"
pngcheck -q x.png || fail "no valid PNG"
cd ..

# Ctrl+C in a pipeline into a reader that the same Ctrl+C ends (as it ends ffmpeg): the
# raw stream's end goes away under the recorder, and the files are still kept.
case_name="INT to a whole pipeline"
rm -rf run && mkdir run && cd run || { fail "cannot make $work/run"; exit 1; }
# The wrapper outlives the Ctrl+C to note the status; both ends of the pipe take it with
# SIGINT at its default, as from an interactive shell.
setsid bash -c 'echo $$ >pgid
  trap "" INT
  env --default-signal=INT "$0" --frames 100000000 --gif x.gif --png x.png --raw - 2>err |
    env --default-signal=INT cat >/dev/null
  echo "${PIPESTATUS[0]}" >status' "$rec" &
wrapper=$!
# The wrapper's children: the recorder and cat.
pipeline_under_way() {
  # shellcheck disable=SC2046
  well_under_way "$wrapper" $(cat /proc/"$wrapper"/task/"$wrapper"/children 2>/dev/null)
}
wait_for 30 pipeline_under_way
kill -INT -- "-$(cat pgid)"
wait_for 20 gone "$wrapper" || { fail "still running 20 s after SIGINT"; kill -KILL -- "-$(cat pgid)"; }
[[ $(cat status 2>/dev/null) == 130 ]] || fail "exit status $(cat status 2>/dev/null), want 130: $(cat err)"
broken_pipe="torvex-record: cannot write standard output: Broken pipe"
[[ ! -s err || $(cat err) == "$broken_pipe" ]] ||
  fail "stderr: $(cat err)"
gifsicle --info x.gif >/dev/null || fail "gifsicle rejects the GIF"
pngcheck -q x.png || fail "no valid PNG"
leftover=$(ls -A | grep -v -x -e x.gif -e x.png -e err -e pgid -e status)
[[ -z $leftover ]] || fail "left behind: $leftover"
cd ..

# Blocked where no write can go on: a FIFO that nobody opens, a FIFO whose reader never
# reads, a pipe into a reader that never reads. INT and TERM end the recorder within a
# second all the same, with the PNG whole where a frame was drawn.
now_us() { echo "${EPOCHREALTIME/./}"; }
for signal in "INT 130" "TERM 143"; do
  read -r sig want <<<"$signal"
  for road in "FIFO without a reader" "FIFO never read" "pipe never read"; do
    case_name="$road, SIG$sig"
    rm -rf run && mkdir run && cd run || { fail "cannot make $work/run"; exit 1; }
    mkfifo raw.fifo
    reader=
    case $road in
      "FIFO without a reader")
        "$rec" --frames 100000000 --png x.png --raw raw.fifo 2>err &
        pid=$! ;;
      "FIFO never read")
        sleep 60 <raw.fifo &
        reader=$!
        "$rec" --frames 100000000 --png x.png --raw raw.fifo 2>err &
        pid=$! ;;
      "pipe never read")
        { "$rec" --frames 100000000 --png x.png --raw - 2>err &
          echo $! >pid
          wait $!
          echo $? >status; } | sleep 60 &
        reader=$!
        wait_for 10 test -s pid || fail "the recorder did not start"
        pid=$(cat pid) ;;
    esac
    wait_for 10 stuck_or_gone "$pid" || fail "the recorder did not block within 10 s"
    ! gone "$pid" || fail "the recorder ended by itself: $(cat err)"
    start=$(now_us)
    kill -s "$sig" "$pid"
    wait_for 10 gone "$pid"
    took=$(($(now_us) - start))
    if ! gone "$pid"; then
      fail "still running 10 s after SIG$sig"
      kill -KILL "$pid"
    fi
    echo "$case_name: ended $((took / 1000)) ms after the signal"
    ((took <= 1000000)) || fail "ended $((took / 1000)) ms after SIG$sig, want 1000 or less"
    if [[ $road == "pipe never read" ]]; then
      kill "$reader"
      wait "$reader"
      status=$(cat status)
    else
      wait "$pid"
      status=$?
      [[ -n $reader ]] && { kill "$reader"; wait "$reader"; }
    fi
    ((status == want)) || fail "exit status $status, want $want; stderr: $(cat err)"
    if [[ $road == "FIFO without a reader" ]]; then
      [[ ! -e x.png ]] || fail "a PNG with no frame drawn"
    else
      pngcheck -q x.png || fail "no valid PNG"
    fi
    leftover=$(ls -A | grep -v -x -e x.png -e raw.fifo -e err -e pid -e status)
    [[ -z $leftover ]] || fail "left behind: $leftover"
    cd ..
  done
done
