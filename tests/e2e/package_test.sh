#!/bin/bash
# Builds the .deb from a configured and built tree and checks it: its control fields,
# dependencies worked out from the programs' libraries, every file in place, manual
# pages that format without warnings, a valid desktop entry, the screen saver and its
# description where the screen-saver daemon looks, and packaged programs that run.
#
# usage: package_test.sh BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
keep_going=1
build=$(realpath "$1")

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack could not build the package"
  exit 1
fi
debs=("$work"/out/torvex_*_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { fail "no single torvex_VERSION_ARCH.deb"; exit 1; }
deb=${debs[0]}
echo "built $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -I "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == torvex ]] || fail "Package is '$(field Package)'"
[[ -n $(field Version) ]] || fail "no Version"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer '$(field Maintainer)' has no address"
[[ -n $(field Description) ]] || fail "no Description"
[[ $(field Suggests) == *xscreensaver* ]] || fail "Suggests '$(field Suggests)' lacks xscreensaver"
depends=$(field Depends)
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
# The libraries the programs are linked with, each as the package that ships it.
for lib in libc6 libstdc++6 libsdl2-2.0-0 libtinfo6 libpng16-16 libgif7; do
  grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $1, $NF}')
for entry in "-rwxr-xr-x ./usr/bin/torvex" "-rwxr-xr-x ./usr/bin/torvex-record" \
             "-rwxr-xr-x ./usr/bin/torvex-saver" \
             "-rw-r--r-- ./usr/share/xscreensaver/config/torvex.xml" \
             "-rw-r--r-- ./usr/share/man/man1/torvex.1.gz" \
             "-rw-r--r-- ./usr/share/man/man1/torvex-record.1.gz" \
             "-rw-r--r-- ./usr/share/man/man1/torvex-saver.1.gz" \
             "-rw-r--r-- ./usr/share/applications/torvex.desktop"; do
  grep -qxF -- "$entry" <<<"$contents" || fail "not in the package: $entry"
done

dpkg-deb -x "$deb" "$work/root"
for page in torvex torvex-record torvex-saver; do
  warnings=$(zcat "$work/root/usr/share/man/man1/$page.1.gz" | groff -man -ww -z -Tutf8 2>&1)
  [[ -z $warnings ]] || fail "$page(1) does not format cleanly: $warnings"
  zcat "$work/root/usr/share/man/man1/$page.1.gz" | grep -q '^\.SH EXIT STATUS' ||
    fail "$page(1) has no EXIT STATUS section"
  grep -q '@VERSION@' <(zcat "$work/root/usr/share/man/man1/$page.1.gz") &&
    fail "$page(1) still says @VERSION@"
done
desktop=$work/root/usr/share/applications/torvex.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop entry: $out"
grep -qx 'Exec=torvex' "$desktop" || fail "desktop entry does not run torvex"
grep -qx 'Terminal=false' "$desktop" || fail "desktop entry asks for a terminal"

# The packaged (stripped) recorder runs on the system's libraries.
(cd "$work" && "$work/root/usr/bin/torvex-record" --frames 10 --png x.png) ||
  fail "the packaged torvex-record failed"
pngcheck -q "$work/x.png" || fail "the packaged torvex-record wrote no valid PNG"
version=$("$work/root/usr/bin/torvex-record" --version)
[[ $version == "torvex-record $(field Version)" ]] ||
  fail "torvex-record --version says '$version', the package $(field Version)"

# The daemon's description: the hack's name and label, --root, a description, and no
# tag that none of the daemon's own descriptions use (where they are installed).
out=$(python3 - "$work/root/usr/share/xscreensaver/config/torvex.xml" \
  /usr/share/xscreensaver/config 2>&1 <<'PY'
import glob, os, sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
problems = []
if root.tag != "screensaver" or root.get("name") != "torvex" or root.get("_label") != "Torvex":
    problems.append(f"root element <{root.tag} {root.attrib}>")
if [c.get("arg") for c in root.iter("command")] != ["--root"]:
    problems.append("no single <command arg=\"--root\"/>")
if not (root.findtext("_description") or "").strip():
    problems.append("no _description")
known = set()
for path in glob.glob(os.path.join(sys.argv[2], "*.xml")):
    if os.path.basename(path) != "torvex.xml":
        known.update(e.tag for e in ET.parse(path).getroot().iter())
if known:
    problems += [f"<{e.tag}> is no daemon tag" for e in root.iter() if e.tag not in known]
print("; ".join(problems))
PY
)
[[ -z $out ]] || fail "torvex.xml: $out"
[[ $(readlink "$work/root/usr/libexec/xscreensaver/torvex") == ../../bin/torvex-saver ]] ||
  fail "the daemon's torvex is no link to torvex-saver: $(dpkg-deb -c "$deb" | grep libexec)"
version=$("$work/root/usr/libexec/xscreensaver/torvex" --version)
[[ $version == "torvex-saver $(field Version)" ]] ||
  fail "the packaged saver's --version says '$version', the package $(field Version)"

