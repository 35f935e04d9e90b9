#!/bin/bash
# The README shows the fire: every picture it shows from the repository (Markdown
# images and <img> tags with a relative path) is a file git tracks and a valid PNG or
# GIF of at most 512 kB, at least one of them is a PNG, and the script that makes them
# is there too.
#
# usage: readme_pictures_test.sh SOURCE_DIR
set -uo pipefail
src=$(realpath "$1")
cd "$src" || exit 1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mapfile -t pictures < <(grep -oE '!\[[^]]*\]\([^) ]+|<img [^>]*src="[^"]+"' README.md |
  sed -E 's/^!\[[^]]*\]\(//; s/^<img .*src="//; s/"$//' | grep -vE '^[a-z]+:')
((${#pictures[@]} > 0)) || fail "the README shows no picture from the repository"
pngs=0
for picture in "${pictures[@]}"; do
  git ls-files --error-unmatch -- "$picture" >/dev/null 2>&1 ||
    { fail "the README shows $picture, which git does not track"; continue; }
  case $picture in
    *.png) pngcheck -q "$picture" >/dev/null || fail "$picture is no valid PNG"
           pngs=$((pngs + 1)) ;;
    *.gif) gifsicle --info "$picture" >/dev/null || fail "$picture is no valid GIF" ;;
    *) fail "$picture is neither a PNG nor a GIF" ;;
  esac
  size=$(stat -c %s "$picture")
  # A page that loads it over a slow link: a few hundred kB at most.
  ((size <= 512 * 1024)) || fail "$picture is $size bytes, more than 512 kB"
  echo "ok: $picture, $size bytes"
done
((pngs > 0)) || fail "the README shows no PNG of the fire"
git ls-files --error-unmatch docs/make-pictures.sh >/dev/null 2>&1 ||
  fail "docs/make-pictures.sh, which makes the pictures, is not in the repository"
exit $((failures > 0))
