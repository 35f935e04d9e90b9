#!/bin/sh
# Installs a torvex .deb on a clean Debian 12 system and runs it there: a minimal
# bookworm made with debootstrap in a temporary folder, apt-get install of the package
# (which fetches what its Depends name), then torvex-record --frames 10 --png x.png.
# The packages come from the mirror this machine's apt already uses for bookworm.
# Needs root and the network; takes about a minute.
#
# usage: tools/deb-clean-install.sh build-deb/torvex_VERSION_ARCH.deb
set -eu
deb=$(realpath "$1")
suite=bookworm

# The URI of the first of apt's sources that offers $suite, from one-line entries
# ("deb [options] URI suite components") and from deb822 stanzas (Types, URIs, Suites,
# Enabled), in the order apt reads them.
apt_mirror() {
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" |
      awk -v suite="$suite" '$1 == "deb" && $3 == suite { print $2; exit }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v suite="$suite" '
      function stanza_ends() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no" && (" " suites " ") ~ (" " suite " ")) {
          split(uris, u, " ")
          if (u[1] != "") { print u[1]; found = 1; exit }
        }
        types = uris = suites = enabled = ""
      }
      /^#/ { next }
      /^[ \t]*$/ { stanza_ends(); next }
      /^[ \t]/ { next }
      {
        key = tolower($0); sub(/:.*/, "", key)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
        if (key == "types") types = value
        else if (key == "uris") uris = value
        else if (key == "suites") suites = value
        else if (key == "enabled") enabled = tolower(value)
      }
      END { if (!found) stanza_ends() }
    ' "$f"
  done
}
mirror=$(apt_mirror | head -n 1)
if [ -z "$mirror" ]; then
  echo "deb-clean-install: no apt source for $suite in /etc/apt/sources.list or" \
    "/etc/apt/sources.list.d/ (*.list, *.sources): nowhere to fetch the system from" >&2
  exit 1
fi

"$(dirname "$0")/install-deps.sh" debootstrap
root=$(mktemp -d)
chmod 755 "$root"
trap 'rm -rf "$root"' EXIT
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$root.log" 2>&1 ||
  { cat "$root.log" >&2; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
# The programs look up their open files in /proc, as on any running system.
mount -t proc proc "$root/proc"
trap 'umount "$root/proc"; rm -rf --one-file-system "$root"' EXIT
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
