#!/bin/bash
# --help and --version of every executable: printed with status 0 and nothing started;
# to a full disk, a failure that says so. torvex ignores its other arguments, and
# everything after --.
#
#   help_test.sh TORVEX TORVEX_RECORD [TORVEX_SAVER]
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"

# No display and no terminal: a torvex that started would say it has nowhere to draw.
run() {  # STATUS PROGRAM ARGS...: runs it, expecting STATUS
  local want=$1 status=0
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
  ((status == want)) || fail "$(basename "$1") ${*:2}: status $status, expected $want: $(cat "$work/err")"
}

for program in "$@"; do
  name=$(basename "$program")
  for option in --help --version; do
    run 0 "$program" "$option"
    [[ -s $work/err ]] && fail "$name $option: stderr: $(cat "$work/err")"
    case $option in
      --help) grep -q "^usage: $name" "$work/out" || fail "$name --help: $(cat "$work/out")" ;;
      --version) grep -qx "$name [0-9][0-9.]*" "$work/out" || fail "$name --version: $(cat "$work/out")" ;;
    esac
    status=0
    "$program" "$option" >/dev/full 2>"$work/err" || status=$?
    ((status == 1)) || fail "$name $option >/dev/full: status $status, expected 1"
    [[ $(cat "$work/err") == "$name: cannot write standard output: No space left on device" ]] ||
      fail "$name $option >/dev/full: stderr: $(cat "$work/err")"
  done
  echo "$name: --help and --version print, and fail on a full disk"
done

torvex=$1
run 0 "$torvex" --bogus --help
grep -q "^usage: torvex" "$work/out" || fail "torvex --bogus --help: $(cat "$work/out")"
run 0 "$torvex" x --version y
grep -qx "torvex [0-9][0-9.]*" "$work/out" || fail "torvex x --version y: $(cat "$work/out")"
# Past --, and other arguments alone, it starts: here, with nowhere to draw.
for args in "-- --help" "--bogus" "-h"; do
  # shellcheck disable=SC2086
  run 1 "$torvex" $args
  grep -q "^torvex: nowhere to show the fire" "$work/err" || fail "torvex $args: $(cat "$work/err")"
done
echo "torvex: other arguments ignored"
echo "help: all checks passed"
