#!/bin/bash
# A long run of the recorder: it ends by itself with status 0 and nothing on stderr,
# and its peak resident memory is no more than that of a run of the first thousand
# frames with the same outputs, give or take MAX_GROWTH_KB. Both peaks hold the same
# fixed costs (start-up, the encoders at the end), so what memory grows with the frames
# shows as the difference. MAX_GROWTH_KB "-" skips the comparison (a sanitized build
# keeps freed memory in quarantine and grows for that reason alone).
#
# usage: record_soak_test.sh TORVEX_RECORD FRAMES MAX_GROWTH_KB [OPTION...]
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
rec=$(realpath "$1")
frames=$2
limit=$3
shift 3
cd "$work" || fail "cannot enter $work"

# run N OPTION...: the recorder for N frames; sets peak (kB) and us (microseconds).
run() {
  local n=$1 start=${EPOCHREALTIME/./}
  shift
  /usr/bin/time -f %M -o peak "$rec" --frames "$n" "$@" 2>err
  local status=$?
  us=$((${EPOCHREALTIME/./} - start))
  peak=$(tail -n 1 peak)
  ((status == 0)) || fail "$n frames: exit status $status: $(cat err)"
  [[ ! -s err ]] || fail "$n frames: stderr says: $(cat err)"
}

if [[ $limit != - ]]; then
  run 1000 "$@"
  first=$peak
fi
run "$frames" "$@"
echo "$frames frames in $((us / 1000000)).$(printf %03d $((us / 1000 % 1000))) s" \
  "($((frames * 1000000 / us)) frames/s), peak resident memory $peak kB" \
  "${first:+(1000 frames: $first kB)}"
if [[ $limit != - ]] && ((peak - first > limit)); then
  fail "peak resident memory grew by $((peak - first)) kB over the first 1000 frames," \
    "more than $limit kB"
fi
