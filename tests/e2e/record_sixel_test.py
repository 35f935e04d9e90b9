#!/usr/bin/env python3
"""torvex-record --sixel, decoded by libsixel's sixel2png, shows the same pixels as
--png of the same frame (at 1x and enlarged), each colour as sixel carries it: in whole
percent, which a decoder brings back to 8 bits rounded.

usage: record_sixel_test.py TORVEX_RECORD
"""
import os
import subprocess
import sys
import tempfile


def rgb(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout


def through_percent(v):
    return ((v * 100 + 127) // 255 * 255 + 50) // 100


def main():
    record = sys.argv[1]
    work = tempfile.mkdtemp()
    for frames, scale in ((700, 1), (123, 3)):
        png, six, back = (os.path.join(work, n) for n in ("a.png", "a.six", "b.png"))
        subprocess.run([record, "--frames", str(frames), "--scale", str(scale), "--png", png,
                        "--sixel", six], check=True)
        subprocess.run(["sixel2png", "-i", six, "-o", back], check=True)
        want, got = rgb(png), rgb(back)
        if len(want) != len(got) or len(got) != 320 * 200 * 3 * scale * scale:
            sys.exit(f"FAIL: {len(got)} bytes decoded, want {len(want)}")
        wrong = sum(1 for a, b in zip(want, got) if through_percent(a) != b)
        if wrong:
            sys.exit(f"FAIL: frame {frames} at {scale}x: {wrong} components differ")
        print(f"ok: frame {frames} at {scale}x: {os.path.getsize(six)} bytes of sixel, "
              "the same pixels as the PNG")


main()
