#!/bin/sh
# Makes the pictures of the fire that the repository holds, all from torvex-record:
#   docs/fire.png    frame 700 (10 s in) as the 960x720 window shows it, each pixel of the
#                    320x200 screen 3 wide and 3.6 tall on the 4:3 monitor
#   docs/fire.gif    one second at the true speed, 50 pictures, 5.5 s in: a 160x100
#                    corner of the screen at 160x120, as the 4:3 monitor shows it
#   packaging/icons/ the icon: a square of the monitor from frame 700, rounded, in the
#                    hicolor theme's sizes, and as an SVG of its pixels
# Needs ImageMagick, gifsicle and python3.
#
# usage: docs/make-pictures.sh BUILD_DIR    (run from the top of the repository)
set -eu
record=$(realpath "$1")/torvex-record
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$record" --frames 700 --png "$work/frame.png"
convert "$work/frame.png" -filter point -resize '960x720!' -strip PNG8:docs/fire.png

# 324 pictures at 50 a second; the last 50 make the loop, each shown 0.02 s (the
# recording's last picture stays up to the recording's end: here it is set back).
"$record" --frames 455 --gif "$work/fire.gif"
gifsicle --unoptimize "$work/fire.gif" '#274-323' |
  gifsicle -O3 --delay 2 --crop 0,0+160x100 --resize-method sample --resize 160x120 \
    -o docs/fire.gif

# The icon: 96x80 pixels of the screen, square on the monitor.
icons=packaging/icons/hicolor
convert "$work/frame.png" -crop 96x80+112+60 +repage "$work/square.png"
convert -size 256x256 xc:none -fill white -draw 'roundrectangle 0,0 255,255 40,40' \
  "$work/mask.png"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  convert "$work/square.png" -alpha set -filter point -resize '256x256!' "$work/mask.png" \
    -compose DstIn -composite -filter box -resize "${size}x${size}" -strip \
    "$icons/${size}x${size}/apps/torvex.png"
done
# The scalable icon: 48x48 squares, each the screen's pixel under its centre, in the
# same rounded square; the runs of squares of one colour are one path.
mkdir -p "$icons/scalable/apps"
convert "$work/square.png" -filter point -resize '48x48!' "$work/small.ppm"
python3 - "$work/small.ppm" >"$icons/scalable/apps/torvex.svg" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
fields = data.split(maxsplit=4)
assert fields[0] == b"P6" and fields[3] == b"255"
w, h, pixels = int(fields[1]), int(fields[2]), fields[4]
runs = {}
for y in range(h):
    row = [pixels[3 * (y * w + x):3 * (y * w + x) + 3].hex() for x in range(w)]
    x = 0
    while x < w:
        end = x
        while end < w and row[end] == row[x]:
            end += 1
        runs.setdefault(row[x], []).append(f"M{x} {y}h{end - x}v1h-{end - x}z")
        x = end
print('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
      f'viewBox="0 0 {w} {h}" shape-rendering="crispEdges">')
print(f'<clipPath id="c"><rect width="{w}" height="{h}" rx="{w * 40 / 256:g}"/></clipPath>')
print('<g clip-path="url(#c)">')
for colour, path in sorted(runs.items()):
    print(f'<path fill="#{colour}" d="{"".join(path)}"/>')
print("</g></svg>")
PY
