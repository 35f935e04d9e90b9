# shellcheck shell=bash
# Sourced first by every end-to-end script: a temporary folder of the script's own in
# $work, removed at exit; at_exit for what else must go then; one fail; wait_for.
#
# A script that checks cases one after another sets keep_going=1: then fail notes the
# failure and returns 1, and the script goes on with the next case. Otherwise fail ends
# the script at once. A script names the case it is at in $case_name, and fail says it.
# The script exits 1 if any fail was noted, else with its own status.

work=$(mktemp -d) || { echo "FAIL: cannot make a temporary folder" >&2; exit 1; }
keep_going=0
failures=0
case_name=""
exit_hooks=()

# at_exit COMMAND...: run at exit, the last one added first, before $work goes.
at_exit() {
  local quoted
  printf -v quoted '%q ' "$@"
  exit_hooks+=("$quoted")
}

on_exit() {
  local status=$? i
  set +e
  for ((i = ${#exit_hooks[@]} - 1; i >= 0; i--)); do eval "${exit_hooks[i]}"; done
  rm -rf "$work"
  ((failures > 0 && status == 0)) && status=1
  exit "$status"
}
trap on_exit EXIT
# Stopped from outside (ctest's timeout, Ctrl+C): the same cleaning up.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# fail MESSAGE...: says what failed on stderr; ends the script unless keep_going.
fail() {
  echo "FAIL${case_name:+ ($case_name)}: $*" >&2
  failures=$((failures + 1))
  ((keep_going)) || exit 1
  return 1
}

# wait_for SECONDS COMMAND [ARG...]: runs the command every 50 ms until it succeeds, for
# at most SECONDS (such as 5 or 0.5); 1 if it never did.
wait_for() {
  local whole=${1%%.*} frac=""
  [[ $1 == *.* ]] && frac=${1#*.}
  frac=${frac}000000
  local deadline=$((${EPOCHREALTIME/./} + 10#${whole:-0} * 1000000 + 10#${frac:0:6}))
  shift
  until "$@"; do
    ((${EPOCHREALTIME/./} < deadline)) || return 1
    sleep 0.05
  done
}

# gone PID: process PID has ended (or never was).
gone() { ! kill -0 "$1" 2>/dev/null; }
