#!/bin/bash
# Runs each program with the same arguments, all at once, and fails unless all print
# the same lines.
#
# usage: same_output_test.sh ARGS PROGRAM...
set -uo pipefail
args=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
for ((i = 1; i <= $#; i++)); do
  "${!i}" $args >"$work/$i" &
  pids+=($!)
done
for ((i = 1; i <= $#; i++)); do
  wait "${pids[i - 1]}" || { echo "FAIL: ${!i} $args exited $?" >&2; exit 1; }
done
echo "$1 $args:"
cat "$work/1"
for ((i = 2; i <= $#; i++)); do
  if ! diff "$work/1" "$work/$i"; then
    echo "FAIL: ${!i} $args prints otherwise than $1" >&2
    exit 1
  fi
done
echo "the same from: $*"
