#!/usr/bin/env python3
"""torvex-record end to end: the files it writes, read back by independent tools."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

RECORD = os.path.abspath(sys.argv.pop(1))
REFRESH_HZ = 25_175_000 / (800 * 449)


def run(*args, **kw):
    return subprocess.run([RECORD, *args], capture_output=True, timeout=120, **kw)


def read_png(path):
    """Width, height, palette (list of RGB) and rows of indices of an 8-bit indexed PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, chunks = 8, {}
    idat = b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (depth, colour) == (8, 3), (depth, colour)
    plte = chunks[b"PLTE"]
    palette = [tuple(plte[i:i + 3]) for i in range(0, len(plte), 3)]
    raw = zlib.decompress(idat)
    rows, prev, stride = [], bytearray(width), width + 1
    for y in range(height):
        ftype, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for x in range(width):
            a = line[x - 1] if x else 0
            b, c = prev[x], prev[x - 1] if x else 0
            if ftype == 1:
                line[x] = (line[x] + a) & 255
            elif ftype == 2:
                line[x] = (line[x] + b) & 255
            elif ftype == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[x] = (line[x] + pred) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, palette, rows


def gif_info(path):
    out = subprocess.run(["gifsicle", "--info", path], capture_output=True, text=True,
                         check=True).stdout
    delays = [float(tok.rstrip("s")) for line in out.splitlines() if "delay" in line
              for tok in [line.split("delay")[1].split()[0]]]
    return out, delays


class Record(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="torvex-record-test.")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_no_frames_is_a_black_screen(self):
        r = run("--frames", "0", "--png", self.path("black.png"))
        self.assertEqual(r.returncode, 0, r.stderr)
        subprocess.run(["pngcheck", "-q", self.path("black.png")], check=True)
        width, height, palette, rows = read_png(self.path("black.png"))
        self.assertEqual((width, height, len(palette)), (320, 200, 256))
        self.assertTrue(all(not any(row) for row in rows))
        # The band palette is loaded all the same: entry 65 is full yellow.
        self.assertEqual(palette[0], (0, 0, 0))
        self.assertEqual(palette[65], (255, 255, 0))
        self.assertEqual(palette[255], (36, 36, 0))

    def test_outputs_agree_and_open_in_other_tools(self):
        frames = 140
        r = run("--frames", str(frames), "--png", self.path("f.png"), "--gif",
                self.path("f.gif"), "--raw", self.path("f.rgb"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")  # no progress when stderr is not a terminal
        subprocess.run(["pngcheck", "-q", self.path("f.png")], check=True)

        info, delays = gif_info(self.path("f.gif"))
        self.assertIn("loop forever", info)
        self.assertIn("logical screen 320x200", info)
        self.assertTrue(all(d >= 0.02 for d in delays), delays)
        self.assertAlmostEqual(sum(delays), frames / REFRESH_HZ, delta=0.02 * frames / REFRESH_HZ)

        size = os.path.getsize(self.path("f.rgb"))
        self.assertEqual(size, frames * 320 * 200 * 3)
        probe = subprocess.run(
            ["ffprobe", "-v", "error", "-f", "rawvideo", "-pixel_format", "rgb24",
             "-video_size", "320x200", "-framerate", "70.086", "-count_frames",
             "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", self.path("f.rgb")],
            capture_output=True, text=True, check=True)
        self.assertEqual(probe.stdout.strip(), str(frames))

        # The PNG is the last raw frame, through its palette; every lit pixel is yellow.
        _, _, palette, rows = read_png(self.path("f.png"))
        with open(self.path("f.rgb"), "rb") as f:
            f.seek((frames - 1) * 320 * 200 * 3)
            last = f.read()
        png_rgb = b"".join(bytes(palette[i]) for row in rows for i in row)
        self.assertEqual(png_rgb, last)
        lit = [last[i:i + 3] for i in range(0, len(last), 3) if last[i:i + 3] != b"\0\0\0"]
        self.assertGreater(len(lit), 10000)
        self.assertTrue(all(p[0] == p[1] and p[2] == 0 for p in lit))

    def test_gif_plays_as_long_as_the_refreshes(self):
        # Whole hundredths, at least 2 each: within 2%, or half a hundredth for short ones.
        for frames in (1, 3, 10, 37, 700):
            with self.subTest(frames=frames):
                r = run("--frames", str(frames), "--gif", self.path("d.gif"))
                self.assertEqual(r.returncode, 0, r.stderr)
                _, delays = gif_info(self.path("d.gif"))
                self.assertTrue(all(d >= 0.02 for d in delays), delays)
                want = frames / REFRESH_HZ
                self.assertAlmostEqual(sum(delays), want,
                                       delta=max(0.02 * want, 0.005 if frames > 1 else 0.006))

    def test_scale_enlarges_png_and_gif(self):
        r = run("--frames", "3", "--scale", "3", "--png", self.path("s.png"), "--gif",
                self.path("s.gif"), "--raw", self.path("s.rgb"))
        self.assertEqual(r.returncode, 0, r.stderr)
        small = run("--frames", "3", "--png", self.path("one.png"))
        self.assertEqual(small.returncode, 0, small.stderr)
        width, height, _, rows = read_png(self.path("s.png"))
        _, _, _, one = read_png(self.path("one.png"))
        self.assertEqual((width, height), (960, 600))
        for y in (0, 301, 599):
            self.assertEqual(rows[y], bytes(b for b in one[y // 3] for _ in range(3)))
        self.assertIn("logical screen 960x600", gif_info(self.path("s.gif"))[0])
        self.assertEqual(os.path.getsize(self.path("s.rgb")), 3 * 320 * 200 * 3)

    def test_raw_to_standard_output(self):
        r = run("--frames", "5", "--raw", "-")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(r.stdout), 5 * 320 * 200 * 3)

    def test_bad_usage_exits_2_and_writes_nothing(self):
        cases = [
            ["--frames", "abc"],
            ["--frames", "-1"],
            ["--frames", ""],
            ["--frames"],
            ["--scale", "0"],
            ["--scale", "9"],
            ["--png"],
            ["--bogus"],
            ["stray"],
            ["--help=yes"],
        ]
        for args in cases:
            with self.subTest(args=args):
                r = run(*args, "--gif", self.path("never.gif"), cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(b"usage: torvex-record", r.stderr)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(os.listdir(self.dir), [])

    def test_write_failures_exit_1_naming_the_path(self):
        missing = self.path("no/such/folder/x.png")
        cases = [
            (["--png", missing], missing, "No such file or directory"),
            (["--png", self.dir], self.dir, "Is a directory"),
            (["--gif", "/dev/full"], "/dev/full", "No space left on device"),
            (["--raw", "/dev/full"], "/dev/full", "No space left on device"),
            (["--png", self.path("ok.png"), "--gif", missing], missing, "No such file"),
        ]
        for args, path, reason in cases:
            with self.subTest(args=args):
                r = run("--frames", "30", *args)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(f"cannot write {path}: {reason}".encode(), r.stderr)
                self.assertEqual(os.listdir(self.dir), [])

    def test_an_existing_file_is_replaced_whole(self):
        target = self.path("keep.png")
        with open(target, "wb") as f:
            f.write(b"old")
        r = run("--frames", "2", "--png", target)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read_png(target)[:2], (320, 200))
        self.assertEqual(os.listdir(self.dir), ["keep.png"])

    def test_help_and_version(self):
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"--frames N", r.stdout)
        r = run("--version")
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout.decode(), r"^torvex-record \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main()
