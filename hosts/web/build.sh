#!/bin/bash
# Builds the page with emscripten into the folder OUT, a static site for any server:
#   index.html, page.js, torvex.js, torvex.wasm   the page
#   torvex.html                                   the same page in one file, for file://
#   bench/                                        the frame stages timed in the browser
#
# usage: hosts/web/build.sh OUT   (TORVEX_WERROR=ON: warnings are errors; JOBS=N:
#                                  N compiles at a time, default 8)
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUT" >&2
  exit 2
fi
src=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
# emcc's JavaScript tools find Debian's acorn only on this path.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
command -v emcc >/dev/null || { echo "$0: emcc not found (Debian package emscripten)" >&2; exit 1; }

objects=$(mktemp -d "${TMPDIR:-/tmp}/torvex-web-XXXXXX")
trap 'rm -rf "$objects"' EXIT

cflags=(-std=c++20 -O3 -msimd128 -fexceptions -I"$src" -Wall -Wextra -Wpedantic -Wshadow)
if [ "${TORVEX_WERROR:-OFF}" = ON ]; then cflags+=(-Werror); fi
compile() {  # source [flags...]: compiles into $objects, prints the object's path
  local object="$objects/$(echo "$1" | tr / _).o"
  emcc "${cflags[@]}" "${@:2}" -c "$src/$1" -o "$object"
  echo "$object"
}
program=(program/torvex.cpp program/heat/heat_volume.cpp program/render/render.cpp machine/vga.cpp
         machine/machine.cpp machine/pc_keys.cpp)
page=(hosts/shared/colours.cpp hosts/shared/stop_signals.cpp hosts/web/web.cpp
      hosts/web/web_keys.cpp)
bench=(hosts/record/record.cpp bench/web_frames.cpp)
# The compiles side by side, at most JOBS (default 8) at a time; the plain loops at
# -O2, as in every other build (the later flag wins).
sources=("${program[@]}" "${page[@]}" "${bench[@]}" reference/reference.cpp)
failed=0
pids=()
for s in "${sources[@]}"; do
  if [ "$s" = reference/reference.cpp ]; then extra=(-O2); else extra=(); fi
  compile "$s" "${extra[@]}" > "$objects/$(echo "$s" | tr / _).list" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "${JOBS:-8}" ]; then
    for p in "${pids[@]}"; do wait "$p" || failed=1; done
    pids=()
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ "$failed" = 0 ] || exit 1
objs() { for s in "$@"; do cat "$objects/$(echo "$s" | tr / _).list"; done; }

# The machine suspends only in a wait, at the one import that yields to the browser:
# Asyncify instruments the functions that can reach it (through a call or a virtual
# one) and no other, so the frame stages, which call nothing, run as plain code.
link=(-O3 -msimd128 -fexceptions -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createTorvex
      -sASYNCIFY=1 -sASYNCIFY_IMPORTS='["web_next_frame"]'
      -sEXPORTED_RUNTIME_METHODS='["ccall","stringToUTF8","HEAPU8"]'
      --js-library "$src/hosts/web/library.js")
emcc "${link[@]}" $(objs "${program[@]}" "${page[@]}") -o "$out/torvex.js"
cp "$src/hosts/web/index.html" "$src/hosts/web/page.js" "$out/"

# One file: the wasm inside the script, the scripts inside the page. A browser fetches
# nothing from file://, but runs what the page holds.
emcc "${link[@]}" -sSINGLE_FILE=1 $(objs "${program[@]}" "${page[@]}") \
  -o "$objects/single.js"
python3 - "$src/hosts/web/index.html" "$objects/single.js" "$src/hosts/web/page.js" \
  "$out/torvex.html" <<'PY'
import sys
page, module, script, target = sys.argv[1:]
html = open(page).read()
for name, path in (("torvex.js", module), ("page.js", script)):
    code = open(path).read()
    if "</script" in code:
        sys.exit(f"{path} holds </script and cannot go inside the page")
    tag = f'<script src="{name}"></script>'
    if tag not in html:
        sys.exit(f"{page} has no {tag}")
    html = html.replace(tag, f"<script>\n{code}\n</script>")
open(target + ".part", "w").write(html)
PY
mv "$out/torvex.html.part" "$out/torvex.html"

mkdir -p "$out/bench"
emcc -O3 -msimd128 -fexceptions -sENVIRONMENT=web \
  $(objs "${program[@]}" hosts/shared/stop_signals.cpp "${bench[@]}") $(objs reference/reference.cpp) \
  -o "$out/bench/frames.js"
cp "$src/bench/web_frames.html" "$out/bench/index.html"
cp "$src/bench/web_bare.html" "$out/bench/bare.html"
