#!/bin/sh
# Installs the Debian packages named on the command line that are not installed yet,
# without their recommendations. As root it runs apt-get; as another user it runs
# itself through sudo, which asks for the password once, and where there is no sudo it
# prints the command to run as root and fails.
set -euf
missing=""
for pkg in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  case "$status" in
    *" installed") ;;
    *) missing="$missing $pkg" ;;
  esac
done
[ -z "$missing" ] && exit 0
command="apt-get install -y --no-install-recommends$missing"
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    echo "torvex needs these Debian packages:$missing" >&2
    echo "installing them through sudo: apt-get update && $command" >&2
    exec sudo "$0"$missing
  fi
  echo "torvex needs these Debian packages:$missing" >&2
  echo "install them as root with:  apt-get update && $command" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
$command -qq </dev/null
