#!/usr/bin/env python3
"""What a screenshot shows of the fire: the box around its band-yellow pixels (red =
green, no blue), how many levels of yellow are in it (in it or in the same box of the
OTHER shots: a frame of the fire holds about 40), and how many of its pixels are neither
band yellow nor black.

usage: fire_area.py SHOT.png [OTHER.png...]
prints: x y width height levels others differing (pixels of the box that differ in the
first OTHER.png)
"""
import subprocess
import sys


def pixels(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
    return int(size[0]), int(size[1]), data


def main():
    w, h, data = pixels(sys.argv[1])
    x0, y0, x1, y1 = w, h, -1, -1
    for y in range(h):
        row = data[y * w * 3:(y + 1) * w * 3]
        # Band yellow: red = green > 0, blue 0.
        xs = [x for x in range(w) if row[3 * x] and row[3 * x] == row[3 * x + 1]
              and row[3 * x + 2] == 0]
        if xs:
            x0, x1 = min(x0, xs[0]), max(x1, xs[-1])
            y0, y1 = min(y0, y), max(y1, y)
    if x1 < 0:
        print("0 0 0 0 0 0 0")
        return
    levels, others = set(), 0
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            r, g, b = data[3 * (y * w + x):3 * (y * w + x) + 3]
            if r == g and b == 0:
                levels.add(r)
            else:
                others += 1
    differ = 0
    for n, path in enumerate(sys.argv[2:]):
        _, _, other = pixels(path)
        for y in range(y0, y1 + 1):
            a = data[3 * (y * w + x0):3 * (y * w + x1 + 1)]
            b = other[3 * (y * w + x0):3 * (y * w + x1 + 1)]
            if n == 0:
                differ += sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
            levels.update(b[i] for i in range(0, len(b), 3) if b[i] == b[i + 1] and b[i + 2] == 0)
    print(x0, y0, x1 - x0 + 1, y1 - y0 + 1, len(levels - {0}), others, differ)


main()
