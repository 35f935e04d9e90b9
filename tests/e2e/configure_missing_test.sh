#!/bin/bash
# Configuring on a machine without the libraries torvex cannot do without: with the
# system's headers and libraries out of sight, configuring fails and its message names
# the Debian package of each (zlib1g-dev, libncurses-dev), as it names those of the
# hosts it leaves out.
#
# usage: configure_missing_test.sh SOURCE_DIR CMAKE LIBRARY_ARCHITECTURE
set -uo pipefail
src=$(realpath "$1")
cmake=$2
arch=$3
source "$(dirname "$0")/lib/common.sh"

hidden="/usr/include;/usr/lib/$arch;/lib/$arch;/usr/lib;/lib"
if "$cmake" -S "$src" -B "$work/build" -DBUILD_TESTING=OFF "-DCMAKE_IGNORE_PATH=$hidden" \
  >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  fail "configuring succeeded without zlib and ncurses"
fi
log=$(tr -s ' \n' ' ' <"$work/configure.log")
keep_going=1
for package in zlib1g-dev libncurses-dev libsdl2-dev libpng-dev; do
  if [[ $log == *"$package"* ]]; then
    echo "ok: configuring names $package"
  else
    fail "configuring does not name $package"
  fi
done
((failures == 0)) || cat "$work/configure.log" >&2
