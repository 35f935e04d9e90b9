#!/usr/bin/python3
"""torvex-record's animations (GIF, APNG, WebP) as a browser plays them: decoded in
headless chromium by its own decoder (WebCodecs ImageDecoder), each frame's timestamp,
duration and pixels set against the raw refreshes of the same run.

usage: record_animation_test.py TORVEX_RECORD

A refresh lasts 800 * 449 / 25.175 MHz = 14368/1007 ms. APNG and WebP hold every refresh:
refresh k is on screen from its own time, within 1 ms, and no frame is shorter than
11 ms. The GIF holds 50 pictures a second: each shows the refresh on screen at its start.
Debian's python3 runs it: python3-websocket is installed there.
"""
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import chromium  # noqa: E402

RECORD = os.path.abspath(sys.argv.pop(1))
REFRESH_MS = Fraction(800 * 449 * 1000, 25_175_000)
FORMATS = {"gif": "image/gif", "apng": "image/png", "webp": "image/webp"}
EVERY_REFRESH = ("apng", "webp")
PICKY_TOOLS = {"apng": ["pngcheck", "-q"], "webp": ["webpinfo", "-quiet"],
               "gif": ["gifsicle", "--info"]}

# Every frame of the file at `url` decoded as the page's own code would: its timestamp
# and duration (microseconds), whether every pixel is opaque, and the SHA-256 of its
# pixels as RGB bytes.
DECODE = """(async (url, type) => {
  const response = await fetch(url);
  const decoder = new ImageDecoder({data: response.body, type});
  await decoder.tracks.ready;
  await decoder.completed;
  const track = decoder.tracks.selectedTrack;
  const frames = [];
  let canvas, context;
  for (let i = 0; i < track.frameCount; i++) {
    const {image} = await decoder.decode({frameIndex: i});
    const w = image.displayWidth, h = image.displayHeight;
    if (!canvas) {
      canvas = new OffscreenCanvas(w, h);
      context = canvas.getContext('2d', {willReadFrequently: true});
    }
    context.clearRect(0, 0, w, h);
    context.drawImage(image, 0, 0);
    const rgba = context.getImageData(0, 0, w, h).data;
    const rgb = new Uint8Array(w * h * 3);
    let opaque = true;
    for (let p = 0, q = 0; p < rgba.length; p += 4, q += 3) {
      rgb[q] = rgba[p]; rgb[q + 1] = rgba[p + 1]; rgb[q + 2] = rgba[p + 2];
      opaque = opaque && rgba[p + 3] === 255;
    }
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', rgb));
    frames.push({timestamp: image.timestamp, duration: image.duration, opaque, w, h,
                 hash: Array.from(digest, b => b.toString(16).padStart(2, '0')).join('')});
    image.close();
  }
  return {loops: track.repetitionCount === Infinity, frames};
})"""


def cpu_seconds(pid):
    """User and system time of a running process and its threads, from /proc."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def refresh_hashes(raw, scale=1):
    """SHA-256 of each refresh of a raw RGB24 recording, enlarged `scale` times."""
    size = 320 * 200 * 3
    hashes = []
    for start in range(0, len(raw), size):
        frame = raw[start:start + size]
        if scale > 1:
            lines = []
            for y in range(200):
                line = frame[y * 960:(y + 1) * 960]
                wide = b"".join(line[x:x + 3] * scale for x in range(0, 960, 3))
                lines.extend([wide] * scale)
            frame = b"".join(lines)
        hashes.append(hashlib.sha256(frame).hexdigest())
    return hashes


class Animations(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="torvex-record-animation.")
        cls.server = chromium.static_server(cls.dir)
        cls.base = cls.server.__enter__()
        cls.browser = chromium.Browser().__enter__()
        cls.page = cls.browser.page(cls.base)
        cls.page.wait("the empty folder's listing", "document.readyState === 'complete'")

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.server.__exit__(None, None, None)
        shutil.rmtree(cls.dir)

    def record(self, frames, *outputs, **kw):
        kw.setdefault("stdout", subprocess.PIPE)
        r = subprocess.run([RECORD, "--frames", str(frames), *outputs], cwd=self.dir,
                           stderr=subprocess.PIPE, timeout=120, **kw)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        return r.stdout

    def raw(self, name, frames):
        self.record(frames, "--raw", name)
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def decode(self, name, kind):
        result = self.page.eval(f"{DECODE}({name!r}, {FORMATS[kind]!r})", timeout=120)
        # One frame is a still picture, to be shown once.
        if len(result["frames"]) > 1:
            self.assertTrue(result["loops"], "loops forever")
        return result["frames"]

    def assert_plays_as(self, kind, frames, hashes, size=(320, 200)):
        """The decoded frames show the refreshes whose hashes are given, at their times."""
        self.assertTrue(frames)
        for f in frames:
            self.assertTrue(f["opaque"], f)
            self.assertEqual((f["w"], f["h"]), size)
        if len(frames) == 1:
            # A still picture: no time to keep.
            self.assertEqual([f["hash"] for f in frames], hashes[:1])
            return
        starts = [Fraction(f["timestamp"], 1000) for f in frames]
        ends = [s + Fraction(f["duration"], 1000) for s, f in zip(starts, frames)]
        self.assertEqual(starts[1:], ends[:-1], "each frame starts as the one before ends")
        total = len(hashes) * REFRESH_MS
        if kind in EVERY_REFRESH:
            # Every refresh on screen from its own time, shown by the frame that is up then.
            self.assertLessEqual(abs(ends[-1] - total), 1)
            self.assertGreaterEqual(min(e - s for s, e in zip(starts, ends)), 11)
            j = 0
            for k, expected in enumerate(hashes):
                t = k * REFRESH_MS
                first = k == 0
                while j + 1 < len(frames) and starts[j + 1] <= t + 1:
                    j += 1
                    first = True
                if first:
                    self.assertLessEqual(abs(starts[j] - t), 1, f"frame {j}, refresh {k}")
                self.assertEqual(frames[j]["hash"], expected, f"frame {j}, refresh {k}")
            self.assertEqual(j, len(frames) - 1, "no frame after the last refresh")
        else:
            # 20 ms pictures, each the refresh on screen at its start.
            self.assertLessEqual(abs(ends[-1] - total), 20)
            self.assertGreaterEqual(min(e - s for s, e in zip(starts, ends)), 20)
            for j, (s, f) in enumerate(zip(starts, frames)):
                k = int(s / REFRESH_MS)
                self.assertEqual(f["hash"], hashes[k], f"picture {j} at {s} ms, refresh {k}")

    def test_each_format_plays_as_the_raw_refreshes(self):
        frames = 700
        hashes = refresh_hashes(self.raw("all.rgb", frames))
        self.assertEqual(len(hashes), frames)
        self.record(frames, *[a for kind in FORMATS for a in (f"--{kind}", f"all.{kind}")])
        for kind in FORMATS:
            with self.subTest(kind):
                subprocess.run([*PICKY_TOOLS[kind], f"all.{kind}"], cwd=self.dir, check=True,
                               stdout=subprocess.DEVNULL)
                self.assert_plays_as(kind, self.decode(f"all.{kind}", kind), hashes)

    def test_no_frames_and_one_frame(self):
        for frames in (0, 1):
            hashes = refresh_hashes(self.raw(f"n{frames}.rgb", frames))
            self.assertEqual(len(hashes), 1)
            for kind in FORMATS:
                with self.subTest(kind=kind, frames=frames):
                    name = f"n{frames}.{kind}"
                    self.record(frames, f"--{kind}", name)
                    decoded = self.decode(name, kind)
                    self.assertEqual(len(decoded), 1)
                    self.assert_plays_as(kind, decoded, hashes)

    def test_to_a_pipe(self):
        frames = 100
        hashes = refresh_hashes(self.raw("pipe.rgb", frames))
        for kind in FORMATS:
            with self.subTest(kind):
                with open(os.path.join(self.dir, f"pipe.{kind}"), "wb") as out:
                    reader = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=out)
                    with reader.stdin:
                        self.record(frames, f"--{kind}", "-", stdout=reader.stdin)
                    self.assertEqual(reader.wait(), 0)
                self.assert_plays_as(kind, self.decode(f"pipe.{kind}", kind), hashes)

    def test_stopped_on_a_pipe(self):
        # Ctrl+C while the animation streams into a pipe: it ends where it stood and plays
        # as far as it goes.
        hashes = refresh_hashes(self.raw("stop.rgb", 100))
        for kind in EVERY_REFRESH:
            with self.subTest(kind):
                name = os.path.join(self.dir, f"stop.{kind}")
                with open(name, "wb") as out:
                    reader = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=out)
                    with reader.stdin:
                        recorder = subprocess.Popen(
                            [RECORD, "--frames", "1000000", f"--{kind}", "-"],
                            stdout=reader.stdin, stderr=subprocess.PIPE)
                    # The WebP is held in memory until the end: its CPU time shows it
                    # has made a few hundred frames.
                    chromium.wait_for("a few hundred frames",
                                      lambda: cpu_seconds(recorder.pid) > 2, 60)
                    recorder.send_signal(signal.SIGINT)
                    # Its files written, it dies of the signal, as its parent expects.
                    with recorder.stderr:
                        self.assertEqual((recorder.wait(60), recorder.stderr.read()),
                                         (-signal.SIGINT, b""))
                    self.assertEqual(reader.wait(), 0)
                frames = self.decode(f"stop.{kind}", kind)
                self.assertGreater(frames[-1]["timestamp"] / 1000, 100 * REFRESH_MS)
                for j, f in enumerate(frames):
                    k = round(Fraction(f["timestamp"], 1000) / REFRESH_MS)
                    if k < len(hashes):
                        self.assertEqual(f["hash"], hashes[k], f"frame {j}, refresh {k}")

    def test_enlarged(self):
        frames = 12
        hashes = refresh_hashes(self.raw("big.rgb", frames), scale=3)
        for kind in FORMATS:
            with self.subTest(kind):
                self.record(frames, "--scale", "3", f"--{kind}", f"big.{kind}")
                self.assert_plays_as(kind, self.decode(f"big.{kind}", kind), hashes,
                                     size=(960, 600))

    def test_the_same_bytes_every_run(self):
        for kind in FORMATS:
            with self.subTest(kind):
                runs = [self.record(300, f"--{kind}", "-", stdout=subprocess.PIPE)
                        for _ in range(2)]
                self.assertEqual(runs[0], runs[1])

    def test_gifsicle_finds_little_to_take_away(self):
        self.record(700, "--gif", "fire.gif")
        optimized = subprocess.run(["gifsicle", "-O3", "fire.gif"], cwd=self.dir,
                                   capture_output=True, check=True).stdout
        ours = os.path.getsize(os.path.join(self.dir, "fire.gif"))
        self.assertGreater(len(optimized), 0.98 * ours, f"ours {ours} B")


if __name__ == "__main__":
    unittest.main()
