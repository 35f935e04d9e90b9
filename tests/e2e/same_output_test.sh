#!/bin/bash
# Runs each program with the same arguments, all at once, and fails unless all print
# the same lines.
#
# usage: same_output_test.sh ARGS PROGRAM...
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
args=$1
shift
pids=()
for ((i = 1; i <= $#; i++)); do
  "${!i}" $args >"$work/$i" &
  pids+=($!)
done
for ((i = 1; i <= $#; i++)); do
  wait "${pids[i - 1]}" || fail "${!i} $args exited $?"
done
echo "$1 $args:"
cat "$work/1"
for ((i = 2; i <= $#; i++)); do
  diff "$work/1" "$work/$i" || fail "${!i} $args prints otherwise than $1"
done
echo "the same from: $*"
