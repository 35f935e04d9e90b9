#!/bin/sh
# Installs a torvex .deb on a clean Debian 12 system and runs it there: a minimal
# bookworm made with debootstrap in a temporary folder, apt-get install of the package
# (which fetches what its Depends name), then torvex-record --frames 10 --png x.png.
# Needs root and the network; takes about a minute.
#
# usage: tools/deb-clean-install.sh build-deb/torvex_VERSION_ARCH.deb
set -eu
deb=$(realpath "$1")
"$(dirname "$0")/install-deps.sh" debootstrap
root=$(mktemp -d)
chmod 755 "$root"
trap 'rm -rf "$root"' EXIT
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$root.log" 2>&1 ||
  { cat "$root.log" >&2; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
chroot "$root" /bin/sh -ec "
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq ./tmp/$(basename "$deb") >/tmp/install.log 2>&1 || { cat /tmp/install.log >&2; exit 1; }
  cd /tmp
  torvex-record --frames 10 --png x.png
  test -s x.png
  /usr/libexec/xscreensaver/torvex --version
  dpkg-query -W -f='\${Package} \${Version} installed, Depends: \${Depends}\n' torvex
  man -w torvex torvex-record 2>/dev/null || test -f /usr/share/man/man1/torvex.1.gz
  apt-get remove -y -qq torvex >/dev/null
  test ! -e /usr/bin/torvex-record -a ! -e /usr/bin/torvex
  test ! -e /usr/libexec/xscreensaver/torvex -a ! -L /usr/libexec/xscreensaver/torvex
"
echo "clean install, run and removal: passed"
