#!/bin/bash
# A long run of the recorder: it ends by itself with status 0, and its resident memory
# stays where it stood after the first second (well past the first thousand frames).
# Memory is sampled from /proc every half second; MAX_GROWTH_KB "-" skips the check
# (a sanitized build holds freed memory in quarantine and grows for that reason).
#
# usage: record_soak_test.sh TORVEX_RECORD FRAMES MAX_GROWTH_KB [OPTION...]
set -uo pipefail
rec=$(realpath "$1")
frames=$2
limit=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

rss() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$1/status" 2>/dev/null; }

start=${EPOCHREALTIME/./}
"$rec" --frames "$frames" "$@" 2>err &
pid=$!
sleep 1
base=$(rss "$pid")
peak=${base:-0}
last=$peak
samples=0
while kill -0 "$pid" 2>/dev/null; do
  now=$(rss "$pid")
  if [[ -n $now ]]; then
    last=$now
    ((now > peak)) && peak=$now
    samples=$((samples + 1))
  fi
  sleep 0.5
done
wait "$pid"
status=$?
us=$((${EPOCHREALTIME/./} - start))
echo "$frames frames in $((us / 1000000)).$(printf %03d $((us / 1000 % 1000))) s" \
  "($((frames * 1000000 / us)) frames/s);" \
  "VmRSS after 1 s ${base:-?} kB, peak $peak kB, last $last kB, $samples samples"
((status == 0)) || { echo "FAIL: exit status $status: $(cat err)" >&2; exit 1; }
[[ -s err ]] && { echo "FAIL: stderr says: $(cat err)" >&2; exit 1; }
if [[ $limit != - ]]; then
  [[ -n $base ]] || { echo "FAIL: the run ended within a second; nothing to measure" >&2; exit 1; }
  if ((peak - base > limit)); then
    echo "FAIL: resident memory grew by $((peak - base)) kB, more than $limit kB" >&2
    exit 1
  fi
fi
exit 0
