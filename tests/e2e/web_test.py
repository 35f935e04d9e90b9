#!/usr/bin/python3
"""The page in headless chromium, served from 127.0.0.1 by python's http.server.

usage: web_test.py SITE TORVEX_RECORD CHECK   (CHECK: picture, frames, keys, file, pacing,
                                              pause, bad_frames, typed_ahead, index_file)

Pictures are compared through ImageMagick's decoder: the recorder's PNG and chromium's
screenshots as RGB bytes. Debian's python3 runs it: python3-websocket is installed there.
"""
import base64
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import chromium  # noqa: E402

SITE, RECORD = (os.path.abspath(a) for a in sys.argv[1:3])
CHECK = sys.argv[3]
del sys.argv[1:4]
REFRESH_HZ = 25_175_000 / (800 * 449)
WIDTH, HEIGHT = 320, 200

# The canvas's pixels as RGB bytes, once the run has ended (status set).
CANVAS_RGB = """(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let s = '';
  for (let i = 0; i < d.length; i += 4) {
    s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
  }
  return btoa(s);
})()"""

# The line on the page, once it shows (the page may not have loaded yet).
NOTE_SHOWN = "(n => n && !n.hidden && n.textContent)(document.getElementById('note'))"


def rgb(path):
    """A picture file's pixels as RGB bytes and its size, through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
    return data, int(size[0]), int(size[1])


def canvas(page):
    """The canvas's 320x200 pixels as RGB bytes, read with getImageData."""
    return base64.b64decode(page.eval(CANVAS_RGB))


def fit_4_3(w, h):
    """The 4:3 rectangle the host shows the picture in: hosts/shared/picture_fit.h."""
    rh = min(h, (3 * w + 2) // 4)
    rw = min(w, (8 * rh + 3) // 6)
    return (w - rw) // 2, (h - rh) // 2, rw, rh


class Web(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="torvex-web-test.")
        self.server = chromium.static_server(SITE)
        self.base = self.server.__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.browser = chromium.Browser(size=(900, 500)).__enter__()
        self.addCleanup(self.browser.__exit__, None, None, None)
        self.addCleanup(subprocess.run, ["rm", "-rf", self.dir])

    def recorded(self, frames):
        png = os.path.join(self.dir, f"{frames}.png")
        subprocess.run([RECORD, "--frames", str(frames), "--png", png], check=True, timeout=60)
        data, w, h = rgb(png)
        self.assertEqual((w, h), (WIDTH, HEIGHT))
        return data

    def running(self, page, runs=1):
        page.wait("the fire to run", f"window.torvex && torvex.runs() === {runs} && "
                  "torvex.refreshes() > 10", 60)

    def ended(self, page, status=0):
        page.wait("the fire to end", "window.torvex && torvex.status() !== null", 30)
        self.assertEqual(page.eval("torvex.status()"), status)
        self.assertFalse(page.eval("document.getElementById('note').hidden"))

    def test_picture(self):
        """Band-yellow fire on the largest 4:3 area, black bars, and it moves."""
        page = self.browser.page(self.base)
        self.running(page)
        w, h = page.eval("[innerWidth, innerHeight]")
        x0, y0, rw, rh = fit_4_3(w, h)
        self.assertGreater(w - rw, 100, "the window is wider than 4:3: bars to the sides")
        shot = os.path.join(self.dir, "shot.png")
        page.screenshot(shot)
        data, sw, sh = rgb(shot)
        self.assertEqual((sw, sh), (w, h))
        yellow = 0
        for y in range(0, h, 3):
            for x in range(0, w, 3):
                r, g, b = data[3 * (y * w + x):3 * (y * w + x) + 3]
                inside = x0 + 1 < x < x0 + rw - 2 and y0 + 1 < y < y0 + rh - 2
                outside = not (x0 - 1 <= x <= x0 + rw and y0 - 1 <= y <= y0 + rh)
                if outside:
                    self.assertEqual((r, g, b), (0, 0, 0), f"bar pixel {x},{y}")
                elif inside:
                    # The band palette: yellow at levels from black to full.
                    self.assertEqual((r, b), (g, 0), f"pixel {x},{y} is {r},{g},{b}")
                    yellow += r > 128
        self.assertGreater(yellow, 1000)
        first = canvas(page)
        page.wait("a later refresh", f"torvex.refreshes() > {page.eval('torvex.refreshes()') + 5}")
        self.assertNotEqual(canvas(page), first, "the picture did not change")

    def test_frames(self):
        """#frames=N: exactly the recorder's last frame, for a few N."""
        for frames in (0, 1, 10, 500):
            with self.subTest(frames=frames):
                page = self.browser.page(f"{self.base}index.html#frames={frames}")
                self.ended(page)
                self.assertEqual(canvas(page), self.recorded(frames))

    def test_keys(self):
        """A key ends it on the blank text screen; another starts it again, exactly; a
        click ends it too; Ctrl+C is the console break; Alt+Enter toggles full screen."""
        page = self.browser.page(self.base + "index.html#frames=10")
        self.ended(page)
        first = canvas(page)
        self.assertEqual(first, self.recorded(10))
        page.key("x", "KeyX", text="x")
        page.wait("a second run", "torvex.runs() === 2 && torvex.status() !== null")
        self.assertEqual(canvas(page), first, "a fresh start draws the same frames")

        self.assertEqual(page.errors, [])

        page = self.browser.page(self.base + "index.html")
        self.running(page)
        page.key("Enter", "Enter", text="\r", modifiers=1, windows_code=13)  # Alt
        page.wait("full screen", "document.fullscreenElement !== null")
        page.key("Enter", "Enter", text="\r", modifiers=1, windows_code=13)
        page.wait("a window again", "document.fullscreenElement === null")
        self.assertIsNone(page.eval("torvex.status()"), "Alt+Enter is no key for the fire")
        page.key("Enter", "Enter", text="\r", windows_code=13)
        self.ended(page)
        self.assertEqual(canvas(page), bytes(3 * WIDTH * HEIGHT), "the text screen is blank")
        page.key("a", "KeyA", text="a")
        self.running(page, runs=2)
        page.click(450, 250)
        self.ended(page)
        page.click(450, 250)
        self.running(page, runs=3)
        page.key("c", "KeyC", modifiers=2, windows_code=67)  # Ctrl
        self.ended(page, status=130)
        self.assertEqual(page.errors, [])

    def test_file(self):
        """The one-file page runs from file://, exactly; either page weighs under 200 kB."""
        page_files = ["index.html", "page.js", "torvex.js", "torvex.wasm"]
        self.assertLess(sum(os.path.getsize(os.path.join(SITE, f)) for f in page_files),
                        200_000)
        self.assertLess(os.path.getsize(os.path.join(SITE, "torvex.html")), 200_000)
        url = "file://" + os.path.join(SITE, "torvex.html")
        page = self.browser.page(url + "#frames=10")
        self.ended(page)
        self.assertEqual(canvas(page), self.recorded(10))
        live = self.browser.page(url)
        self.running(live)

    def test_bad_frames(self):
        """A #frames= the recorder would refuse runs nothing and says the range on the
        page; the largest it takes runs."""
        limit = subprocess.run([RECORD, "--help"], check=True, capture_output=True,
                               text=True).stdout
        self.assertIn(" 0 to 646432046291", limit)
        for given in ("646432046292", "99999999999999999999999", "-1", "abc", "1e99", "",
                      "5x", "%205"):
            with self.subTest(frames=given):
                page = self.browser.page(f"{self.base}index.html#frames={given}")
                text = page.wait("the page to refuse it", NOTE_SHOWN)
                self.assertIn("from 0 to 646432046291", text)
                self.assertIn("#frames=", text)
                page.key("x", "KeyX", text="x")
                page.click(450, 250)
                time.sleep(0.3)
                self.assertEqual(page.eval("torvex.runs()"), 0, "it ran")
                self.assertEqual(page.errors, [])
        page = self.browser.page(f"{self.base}index.html#frames=646432046291")
        self.running(page)

    def test_typed_ahead(self):
        """A key pressed while the page loads ends the fire as soon as it runs."""
        for url in ("index.html", "index.html#frames=100000"):
            with self.subTest(url=url):
                page = self.browser.page("about:blank")
                # torvex.wasm held until the key has been pressed.
                page.call("Fetch.enable", patterns=[{"urlPattern": "*torvex.wasm"}])
                page.navigate(self.base + url)
                chromium.wait_for("the page to ask for torvex.wasm",
                                  lambda: page.eval("!!window.torvex") and page.paused, 30)
                self.assertEqual(page.eval("torvex.runs()"), 0)
                page.key("x", "KeyX", text="x")
                page.call("Fetch.continueRequest", requestId=page.paused[0])
                page.call("Fetch.disable")
                self.ended(page)
                self.assertEqual(page.eval("torvex.runs()"), 1)
                self.assertEqual(page.errors, [])

    def test_index_file(self):
        """index.html opened from file:// says to open torvex.html, and throws nothing."""
        page = self.browser.page("file://" + os.path.join(SITE, "index.html"))
        text = page.wait("the page to say what to open", NOTE_SHOWN)
        self.assertIn("torvex.html", text)
        time.sleep(0.5)
        self.assertEqual(page.errors, [])
        self.assertEqual(page.eval("torvex.runs()"), 0)

    def test_pacing(self):
        """70.086 refreshes a second on the page's clock, within 1%, over 5 s."""
        page = self.browser.page(self.base)
        self.running(page)
        refreshes, ms = page.eval("""new Promise(done => {
          let r0, t0;
          requestAnimationFrame(function first(t) {
            r0 = torvex.refreshes(); t0 = t;
            requestAnimationFrame(function next(t) {
              if (t - t0 < 5000) return requestAnimationFrame(next);
              done([torvex.refreshes() - r0, t - t0]);
            });
          });
        })""")
        rate = refreshes / (ms / 1000)
        print(f"{refreshes} refreshes in {ms:.1f} ms: {rate:.3f} a second", file=sys.stderr)
        self.assertAlmostEqual(rate, REFRESH_HZ, delta=REFRESH_HZ / 100)


    def test_pause(self):
        """The page's clock over gaps between animation frames: a busy half second is
        caught up, as real time passed; after the page was hidden, or stopped for
        seconds, the frame after the gap shows about one frame's refreshes more."""
        page = self.browser.page(self.base)
        self.running(page)
        page.eval("""window.frames_seen = [];
          requestAnimationFrame(function seen(t) {
            frames_seen.push([t, torvex.refreshes()]);
            requestAnimationFrame(seen);
          });
          window.busy = ms => { const t = performance.now(); while (performance.now() - t < ms); }
          """)
        page.wait("a few frames", "frames_seen.length > 5")
        page.eval("frames_seen.push('busy'); busy(500)")
        page.wait("frames after the busy time", "frames_seen.length > 15")
        page.eval("""frames_seen.push('hidden');
          Object.defineProperty(document, 'hidden', {get: () => true, configurable: true});
          document.dispatchEvent(new Event('visibilitychange'));
          busy(500);
          delete document.hidden;
          document.dispatchEvent(new Event('visibilitychange'));""")
        page.wait("frames after the hidden time", "frames_seen.length > 25")
        page.eval("frames_seen.push('stopped')")
        page.call("Debugger.enable")
        page.call("Debugger.pause")
        time.sleep(3)
        page.call("Debugger.resume")
        page.wait("frames after the stop", "frames_seen.length > 35")
        seen = page.eval("frames_seen")

        def longest_gap(marker):
            """(milliseconds, refreshes) across the longest gap after `marker`."""
            start = seen.index(marker) + 1
            end = next((i for i in range(start, len(seen)) if isinstance(seen[i], str)),
                       len(seen))
            frames = seen[start:end]
            return max(((b[0] - a[0], b[1] - a[1]) for a, b in zip(frames, frames[1:])))
        busy, hidden, stopped = map(longest_gap, ("busy", "hidden", "stopped"))
        self.assertGreater(busy[0], 400, seen)
        self.assertAlmostEqual(busy[1], busy[0] / 1000 * REFRESH_HZ, delta=3, msg=seen)
        self.assertGreater(hidden[0], 400, seen)
        self.assertLessEqual(hidden[1], 3, seen)
        self.assertGreater(stopped[0], 2000, seen)
        self.assertLessEqual(stopped[1], 3, seen)


if __name__ == "__main__":
    # Stopped from outside: the cleanups still end chromium and the server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    unittest.main(defaultTest=f"Web.test_{CHECK}", verbosity=2)
