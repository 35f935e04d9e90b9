#!/bin/bash
# Builds the .deb as `make deb` does (dpkg-buildpackage from debian/, in a copy of the
# tree) and checks it: lintian finds no error and no warning; its control fields,
# dependencies worked out from the programs' libraries, every file in place; the
# copyright file in Debian's machine-readable form with the licence of LICENSE, and a
# changelog; manual pages that format without warnings and have every section a reader
# looks for; a valid desktop entry that names its icon, the icon in the hicolor theme at
# every size, AppStream metadata that validates; the screen saver and its description
# where the screen-saver daemon looks; and packaged programs that run.
#
# usage: package_test.sh SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
keep_going=1
src=$(realpath "$1")

# A make of its own: not the jobserver of a make that may have started the tests.
if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$src" --no-print-directory deb \
  DEB_BUILD="$work/out" JOBS=4 >"$work/deb.log" 2>&1; then
  tail -n 40 "$work/deb.log" >&2
  fail "make deb could not build the package"
  exit 1
fi
debs=("$work"/out/torvex_*_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { fail "no single torvex_VERSION_ARCH.deb"; exit 1; }
deb=${debs[0]}
echo "built $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -I "$deb"

# lintian: every error and warning fails; what it only notes is shown.
lintian --info --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(grep -E '^[EW]:' "$work/lintian.log")"
grep -E '^[EWIP]:' "$work/lintian.log"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == torvex ]] || fail "Package is '$(field Package)'"
[[ -n $(field Version) ]] || fail "no Version"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer '$(field Maintainer)' has no address"
[[ $(field Section) == x11 ]] || fail "Section is '$(field Section)', not x11"
[[ -n $(field Description) ]] || fail "no Description"
[[ $(field Suggests) == *xscreensaver* ]] || fail "Suggests '$(field Suggests)' lacks xscreensaver"
depends=$(field Depends)
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
# The libraries the programs are linked with, each as the package that ships it.
for lib in libc6 libstdc++6 libsdl2-2.0-0 libtinfo6 libpng16-16 libgif7 zlib1g; do
  grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $1, $6}')
for entry in "-rwxr-xr-x ./usr/bin/torvex" "-rwxr-xr-x ./usr/bin/torvex-record" \
             "-rwxr-xr-x ./usr/bin/torvex-saver" \
             "-rw-r--r-- ./usr/share/xscreensaver/config/torvex.xml" \
             "-rw-r--r-- ./usr/share/man/man1/torvex.1.gz" \
             "-rw-r--r-- ./usr/share/man/man1/torvex-record.1.gz" \
             "-rw-r--r-- ./usr/share/man/man1/torvex-saver.1.gz" \
             "-rw-r--r-- ./usr/share/applications/torvex.desktop" \
             "-rw-r--r-- ./usr/share/doc/torvex/copyright" \
             "-rw-r--r-- ./usr/share/doc/torvex/changelog.gz"; do
  grep -qxF -- "$entry" <<<"$contents" || fail "not in the package: $entry"
done

dpkg-deb -x "$deb" "$work/root"
share=$work/root/usr/share

# The licence: MIT, as LICENSE has it, in the copyright format's Expat paragraph.
copyright=$share/doc/torvex/copyright
[[ $(head -n 1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "the copyright file is not in the machine-readable format: $(head -n 1 "$copyright")"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no Expat (MIT) licence"
grep -q '^Copyright: .*The torvex developers' "$copyright" ||
  fail "the copyright file names no copyright holder"
licence_text() { sed -n '/^ *Permission is hereby granted/,$p' | sed 's/^ //; s/^\.$//'; }
diff <(licence_text <"$src/LICENSE") <(licence_text <"$copyright") >"$work/licence.diff" ||
  fail "the copyright file's licence differs from LICENSE: $(cat "$work/licence.diff")"

for page in torvex torvex-record torvex-saver; do
  text=$(zcat "$share/man/man1/$page.1.gz")
  warnings=$(groff -man -ww -z -Tutf8 <<<"$text" 2>&1)
  [[ -z $warnings ]] || fail "$page(1) does not format cleanly: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES \
                 "SEE ALSO" BUGS; do
    grep -qx "\.SH \"\?$section\"\?" <<<"$text" || fail "$page(1) has no $section section"
  done
  [[ $(grep -m 1 '^\.TH' <<<"$text") == *'"User Commands"' ]] ||
    fail "$page(1)'s header is not User Commands: $(grep -m 1 '^\.TH' <<<"$text")"
  grep -q '@[A-Z_]*@' <<<"$text" && fail "$page(1) has an unfilled @...@"
done

desktop=$share/applications/torvex.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop entry: $out"
grep -qx 'Exec=torvex' "$desktop" || fail "desktop entry does not run torvex"
grep -qx 'Terminal=false' "$desktop" || fail "desktop entry asks for a terminal"
icon=torvex
[[ $(sed -n 's/^Icon=//p' "$desktop") == "$icon" ]] || fail "desktop entry does not name the icon $icon"

# The icon in the hicolor theme: a PNG of each usual size, its size its folder's, and
# the scalable one.
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x$size/apps/$icon.png
  pngcheck -q "$png" >/dev/null || { fail "no valid icon $png"; continue; }
  read -r width height < <(od -An -j16 -N8 --endian=big -tu4 "$png")
  [[ "$width $height" == "$size $size" ]] || fail "$png is ${width}x$height"
done
svg=$share/icons/hicolor/scalable/apps/$icon.svg
python3 -c 'import sys, xml.etree.ElementTree as E
sys.exit(E.parse(sys.argv[1]).getroot().tag != "{http://www.w3.org/2000/svg}svg")' "$svg" ||
  fail "no SVG icon $svg"

# AppStream: the validator passes it, and it is the desktop entry's, with its icon.
metainfo=("$share"/metainfo/*.metainfo.xml)
if [[ ${#metainfo[@]} == 1 && -f ${metainfo[0]} ]]; then
  out=$(appstreamcli validate --no-net "${metainfo[0]}" 2>&1) || fail "AppStream metadata: $out"
  grep -q '<launchable type="desktop-id">torvex.desktop</launchable>' "${metainfo[0]}" ||
    fail "the AppStream metadata does not launch torvex.desktop"
  grep -q "<icon type=\"stock\">$icon</icon>" "${metainfo[0]}" ||
    fail "the AppStream metadata does not name the icon $icon"
  grep -q '<screenshot type="default">' "${metainfo[0]}" ||
    fail "the AppStream metadata has no screenshot"
else
  fail "no single AppStream metainfo file in /usr/share/metainfo"
fi

# The packaged (stripped) recorder runs on the system's libraries.
(cd "$work" && "$work/root/usr/bin/torvex-record" --frames 10 --png x.png) ||
  fail "the packaged torvex-record failed"
pngcheck -q "$work/x.png" || fail "the packaged torvex-record wrote no valid PNG"
version=$("$work/root/usr/bin/torvex-record" --version)
[[ $version == "torvex-record $(field Version)" ]] ||
  fail "torvex-record --version says '$version', the package $(field Version)"

# The daemon's description: the hack's name and label, --root, a description, and no
# tag that none of the daemon's own descriptions use (where they are installed).
out=$(python3 - "$share/xscreensaver/config/torvex.xml" \
  /usr/share/xscreensaver/config 2>&1 <<'PY'
import glob, os, sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
problems = []
if root.tag != "screensaver" or root.get("name") != "torvex" or root.get("_label") != "Torvex":
    problems.append(f"root element <{root.tag} {root.attrib}>")
if [c.get("arg") for c in root.iter("command")] != ["--root"]:
    problems.append("no single <command arg=\"--root\"/>")
if root.find("xscreensaver-updater") is None:
    problems.append("no <xscreensaver-updater/>")
description = root.findtext("_description") or ""
if not description.strip():
    problems.append("no _description")
if "\nWritten by " not in description:
    problems.append("no 'Written by' line in the description")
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

