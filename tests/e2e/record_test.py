#!/usr/bin/env python3
"""torvex-record end to end: the files it writes, read back by independent tools."""
import os
import resource
import select
import signal
import stat
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import tty
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from pty_terminal import open_terminal  # noqa: E402

RECORD = os.path.abspath(sys.argv.pop(1))
REFRESH_HZ = 25_175_000 / (800 * 449)
INT64_MAX = 2**63 - 1


def retrace_end_ns(n):
    """When retrace n ends, from the published timing: 800 dots a line at 25.175 MHz,
    449 lines a refresh, retrace on lines 412 and 413; rounded up to the nanosecond."""
    line = (n - 1) * 449 + 414
    return -(-line * 800 * 10**9 // 25_175_000)


# The largest count whose key time the recorder's 64-bit nanosecond clock holds.
MAX_FRAMES = next(n for n in range(646_432_046_300, 0, -1) if retrace_end_ns(n) <= INT64_MAX)


def run(*args, **kw):
    kw.setdefault("stdout", subprocess.PIPE)
    return subprocess.run([RECORD, *args], stderr=subprocess.PIPE, timeout=120, **kw)


# Built with libwebp, the recorder writes WebP too.
HAS_WEBP = b"--webp" in run("--help").stdout


def read_png(path):
    """Width, height, palette (list of RGB) and rows of indices of an 8-bit indexed PNG."""
    with open(path, "rb") as f:
        data = f.read()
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


def cpu_seconds(pid):
    """User and system time of a running process, from /proc."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def pngcheck(path):
    subprocess.run(["pngcheck", "-q", path], check=True)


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

    def test_a_pipe_whose_reader_goes_ends_it_quietly(self):
        # As `torvex-record --X - | head -c 10` in a shell: no message, the status of an
        # end by SIGPIPE, and the file beside it complete with what was recorded.
        for option in ("--raw", "--gif", "--apng"):
            with self.subTest(option=option):
                reader = subprocess.Popen(["head", "-c", "10"], stdin=subprocess.PIPE,
                                          stdout=subprocess.DEVNULL)
                with reader.stdin:
                    r = run("--frames", "100000", option, "-", "--png", self.path("x.png"),
                            stdout=reader.stdin)
                self.assertEqual(reader.wait(), 0)
                self.assertEqual((r.returncode, r.stderr), (128 + signal.SIGPIPE, b""))
                pngcheck(self.path("x.png"))
                self.assertEqual(os.listdir(self.dir), ["x.png"])

    def test_saves_without_proc(self):
        # A fresh chroot or a container without /proc: a mount namespace of its own with
        # an empty file system over /proc. The files are named and renamed into place.
        if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespace for this user")
        if "ASAN_OPTIONS" in os.environ:
            self.skipTest("the sanitizers' runtime cannot run without /proc")
        os.mkdir(self.path("ro"))
        script = ('mount -t tmpfs none /proc && mount -t tmpfs -o ro none "$1/ro" && '
                  'shift && exec "$@"')
        without_proc = ["unshare", "-m", "sh", "-c", script, "sh", self.dir, RECORD]

        def run_without_proc(*args):
            r = subprocess.run([*without_proc, *args], cwd=self.dir, capture_output=True,
                               timeout=60)
            return r.returncode, r.stderr

        self.assertEqual(run_without_proc("--frames", "20", "--png", "x.png", "--gif", "x.gif",
                                          "--apng", "x.apng"), (0, b""))
        self.assertEqual(sorted(os.listdir(self.dir)), ["ro", "x.apng", "x.gif", "x.png"])
        pngcheck(self.path("x.png"))
        pngcheck(self.path("x.apng"))
        # Where it cannot, the message names the cause.
        self.assertEqual(run_without_proc("--frames", "1", "--png", "ro/x.png"),
                         (1, b"torvex-record: cannot write in ro: Read-only file system\n"))

    def test_bad_usage_exits_2_and_writes_nothing(self):
        # Each case with what the one line of the message must say.
        limit = str(MAX_FRAMES)
        cases = [
            (["--frames", "abc"], "--frames wants a whole number from 0 to " + limit),
            (["--frames", "-1"], "not '-1'"),
            (["--frames", ""], "--frames wants a whole number"),
            (["--frames", str(MAX_FRAMES + 1)], "from 0 to " + limit + ", not"),
            (["--frames", "99999999999999999999"], "from 0 to " + limit),
            (["--frames"], "--frames needs a value"),
            (["--scale", "0"], "--scale wants a whole number from 1 to 8"),
            (["--scale", "9"], "--scale wants a whole number from 1 to 8"),
            (["--png"], "--png needs a value"),
            (["--png="], "--png needs a file name"),
            (["--bogus"], "unknown option '--bogus'"),
            (["stray"], "'stray' is not an option: a file is named after the option"),
            (["--", "--png", "x.png"], "'--png' after '--'"),
            (["--help=yes"], "--help takes no value"),
            (["--frames", "3", "--frames", "4"], "--frames is given more than once"),
            (["--force", "-f"], "--force is given more than once"),
            (["--png", "a.png", "--png", "b.png"], "--png is given more than once"),
        ]
        for args, says in cases:
            with self.subTest(args=args):
                r = run("--gif", self.path("never.gif"), *args, cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                lines = r.stderr.decode().splitlines()
                self.assertEqual(len(lines), 2, r.stderr)
                self.assertTrue(lines[0].startswith("torvex-record: "), lines)
                self.assertIn(says, lines[0])
                self.assertEqual(lines[1], "try 'torvex-record --help'")
                self.assertEqual(r.stdout, b"")
                self.assertEqual(os.listdir(self.dir), [])

    def test_options_end_at_double_dash(self):
        r = run("--frames", "1", "--png", self.path("x.png"), "--")
        self.assertEqual(r.returncode, 0, r.stderr)
        pngcheck(self.path("x.png"))

    def test_two_outputs_on_one_place_exit_2(self):
        os.symlink("same.x", self.path("link.x"))
        os.mkdir(self.path("sub"))
        cases = [
            ["--png", "same.x", "--gif", "same.x"],
            ["--png", "same.x", "--raw", "./sub/../same.x"],
            ["--png", "link.x", "--gif", "same.x"],
            ["--raw", "-", "--gif", "-"],
            ["--raw", "-", "--gif", "/dev/stdout"],
            ["--png", "/proc/self/fd/1", "--gif", "-"],
        ]
        for args in cases:
            with self.subTest(args=args):
                r = run("--frames", "1", *args, cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(b"write to the same place", r.stderr)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(sorted(os.listdir(self.dir)), ["link.x", "sub"])
        # Standard output on a file named again: the same place too.
        with open(self.path("out.x"), "wb") as out:
            r = run("--frames", "1", "--raw", "-", "--png", "out.x", cwd=self.dir, stdout=out)
        self.assertEqual(r.returncode, 2, r.stderr)

    def test_write_failures_exit_1_naming_the_path(self):
        missing = self.path("no/such/folder/x.png")
        cases = [
            (["--png", missing], missing, "No such file or directory"),
            (["--png", self.dir], self.dir, "Is a directory"),
            (["--gif", "/dev/full"], "/dev/full", "No space left on device"),
            (["--raw", "/dev/full"], "/dev/full", "No space left on device"),
            (["--apng", "/dev/full"], "/dev/full", "No space left on device"),
            (["--png", self.path("ok.png"), "--gif", missing], missing, "No such file"),
            # Large enough for libpng to see the failed write: still only our message.
            (["--scale", "8", "--png", "/dev/full"], "/dev/full", "No space left on device"),
            # The child has no descriptor 7 open: the name is of one that is not there.
            (["--png", "/dev/fd/7"], "/dev/fd/7", "Bad file descriptor"),
        ]
        if HAS_WEBP:
            cases.append((["--webp", "/dev/full"], "/dev/full", "No space left on device"))
        for args, path, reason in cases:
            with self.subTest(args=args):
                r = run("--frames", "30", *args)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(f"cannot write {path}: {reason}".encode(), r.stderr)
                self.assertEqual(r.stderr.count(b"\n"), 1, r.stderr)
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
        self.assertIn(str(MAX_FRAMES).encode(), r.stdout)
        r = run("--version")
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout.decode(), r"^torvex-record \d+\.\d+\.\d+\n$")

    def test_help_and_version_fail_when_not_written(self):
        for option in ("--help", "--version"):
            with self.subTest(option=option, to="/dev/full"):
                with open("/dev/full", "wb") as full:
                    r = run(option, stdout=full)
                self.assertEqual(r.returncode, 1)
                self.assertIn(b"cannot write standard output: No space left on device",
                              r.stderr)
            with self.subTest(option=option, to="closed"):
                r = subprocess.run(f'exec "{RECORD}" {option} >&-', shell=True,
                                   capture_output=True, timeout=60)
                self.assertEqual(r.returncode, 1)
                self.assertIn(b"cannot write standard output: Bad file descriptor", r.stderr)

    def test_largest_frame_count_is_drawn(self):
        # The key would come at a time past the clock's range one frame later; at the
        # limit the fire runs (a stop shows what it drew) instead of ending at once.
        self.assertEqual(MAX_FRAMES, 646_432_046_291)
        proc = subprocess.Popen([RECORD, "--frames", str(MAX_FRAMES), "--png",
                                 self.path("far.png")], stderr=subprocess.PIPE)
        # A third of a second of its own CPU time is thousands of frames, however
        # loaded the machine is.
        deadline = time.monotonic() + 60
        while cpu_seconds(proc.pid) < 0.3 and time.monotonic() < deadline:
            if proc.poll() is not None:
                self.fail(f"ended at once with {proc.returncode}: {proc.stderr.read()}")
            time.sleep(0.05)
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(timeout=60), -signal.SIGTERM, proc.stderr.read())
        _, _, _, rows = read_png(self.path("far.png"))
        self.assertTrue(any(any(row) for row in rows), "a black picture")
        r = run("--frames", str(MAX_FRAMES + 1), "--png", self.path("never.png"))
        self.assertEqual(r.returncode, 2)
        self.assertIn(f"from 0 to {MAX_FRAMES}, not".encode(), r.stderr)

    def test_binary_data_is_not_written_to_a_terminal_unless_forced(self):
        for args in (["--raw", "-"], ["--png", "-"], ["--gif", "/dev/stdout"]):
            with self.subTest(args=args):
                master, slave = open_terminal(24, 80)
                try:
                    r = run("--frames", "0", *args, stdout=slave)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertIn(b"not writing binary data to the terminal", r.stderr)
                    self.assertIn(b"--force", r.stderr)
                finally:
                    os.close(slave)
                    os.close(master)
        master, slave = open_terminal(24, 80)
        try:
            tty.setraw(slave)
            r = run("--frames", "0", "--force", "--png", "-", stdout=slave)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(os.read(master, 8), b"\x89PNG\r\n\x1a\n")
        finally:
            os.close(slave)
            os.close(master)

    def test_progress_fits_the_terminal(self):
        # A 30-column terminal: every update is one line of at most 29 columns with a
        # percentage and the time left, and the line is cleared when Ctrl+C stops it.
        master, slave = open_terminal(24, 30)
        proc = subprocess.Popen([RECORD, "--frames", "100000000", "--png",
                                 self.path("p.png")], stderr=slave)
        os.close(slave)
        shown = b""
        deadline = time.monotonic() + 60
        while shown.count(b"\r") < 4 and time.monotonic() < deadline:
            if select.select([master], [], [], 1)[0]:
                shown += os.read(master, 4096)
        proc.send_signal(signal.SIGINT)
        self.assertEqual(proc.wait(timeout=60), -signal.SIGINT)
        while select.select([master], [], [], 0.5)[0]:
            try:
                more = os.read(master, 4096)
            except OSError:  # EIO: no writer left
                break
            if not more:
                break
            shown += more
        os.close(master)
        self.assertTrue(shown.endswith(b"\r\x1b[K"), shown)
        updates = [u for u in shown.split(b"\r") if u and u != b"\x1b[K"]
        self.assertGreaterEqual(len(updates), 3, shown)
        for update in updates:
            self.assertTrue(update.endswith(b"\x1b[K"), update)
            text = update[:-3].decode()
            self.assertLessEqual(len(text), 29, text)
            self.assertRegex(text, r"^\d+%, \d+:\d\d(:\d\d)? left$")
        pngcheck(self.path("p.png"))


class Targets(unittest.TestCase):
    """Where a path leads: links are written through, nodes that are not regular files
    are written in place, a replaced file keeps its mode and owner."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="torvex-record-targets.")
        os.chmod(self.dir, 0o755)

    def tearDown(self):
        subprocess.run(["chmod", "-R", "u+w", self.dir])
        shutil.rmtree(self.dir)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def listing(self):
        return sorted(os.path.relpath(os.path.join(d, n), self.dir)
                      for d, dirs, files in os.walk(self.dir) for n in dirs + files)

    def assert_png(self, path):
        pngcheck(path)
        self.assertEqual(read_png(path)[:2], (320, 200))

    def test_targets(self):
        name_max = os.pathconf(self.dir, "PC_NAME_MAX")
        long_name = "l" * (name_max - 4) + ".png"

        def symlink_to_a_file():
            write_file(self.path("t.png"), b"old")
            os.symlink("t.png", self.path("link.png"))
            return "link.png", ["link.png", "t.png"], lambda: (
                self.assertEqual(os.readlink(self.path("link.png")), "t.png"),
                self.assert_png(self.path("t.png")))

        def symlink_into_another_folder():
            os.mkdir(self.path("other"))
            write_file(self.path("other", "t.png"), b"old")
            os.symlink("other/t.png", self.path("link.png"))
            return "link.png", ["link.png", "other", "other/t.png"], lambda: (
                self.assertTrue(os.path.islink(self.path("link.png"))),
                self.assert_png(self.path("other", "t.png")))

        def dangling_symlink():
            os.mkdir(self.path("other"))
            os.symlink("other/new.png", self.path("link.png"))
            return "link.png", ["link.png", "other", "other/new.png"], lambda: (
                self.assertTrue(os.path.islink(self.path("link.png"))),
                self.assert_png(self.path("other", "new.png")))

        def chain_of_symlinks():
            os.mkdir(self.path("a"))
            os.mkdir(self.path("b"))
            os.symlink("../b/link2.png", self.path("a", "link1.png"))
            os.symlink("/" + self.path("b", "t.png").lstrip("/"), self.path("b", "link2.png"))
            return "a/link1.png", ["a", "a/link1.png", "b", "b/link2.png", "b/t.png"], \
                lambda: self.assert_png(self.path("b", "t.png"))

        def mode_640_file_of_another_owner():
            write_file(self.path("m.png"), b"old")
            os.chmod(self.path("m.png"), 0o640)
            owner = (65534, 65534) if os.geteuid() == 0 else (os.geteuid(), os.getegid())
            os.chown(self.path("m.png"), *owner)

            def check():
                st = os.stat(self.path("m.png"))
                self.assertEqual(stat.S_IMODE(st.st_mode), 0o640)
                self.assertEqual((st.st_uid, st.st_gid), owner)
                self.assert_png(self.path("m.png"))
            return "m.png", ["m.png"], check

        def name_of_the_longest_length():
            return long_name, [long_name], lambda: self.assert_png(self.path(long_name))

        def new_file_under_umask():
            return "n.png", ["n.png"], lambda: (
                self.assertEqual(stat.S_IMODE(os.stat(self.path("n.png")).st_mode), 0o640),
                self.assert_png(self.path("n.png")))

        cases = [symlink_to_a_file, symlink_into_another_folder, dangling_symlink,
                 chain_of_symlinks, mode_640_file_of_another_owner, name_of_the_longest_length,
                 new_file_under_umask]
        for case in cases:
            with self.subTest(case=case.__name__):
                for entry in os.listdir(self.dir):
                    subprocess.run(["rm", "-rf", self.path(entry)], check=True)
                target, listing, check = case()
                r = run("--frames", "2", "--png", target, cwd=self.dir,
                        preexec_fn=lambda: os.umask(0o027))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, b"")
                check()
                self.assertEqual(self.listing(), sorted(listing))

    def test_fifo_is_written_in_place(self):
        os.mkfifo(self.path("f"))
        reader = subprocess.Popen(["cat", self.path("f")], stdout=subprocess.PIPE)
        r = run("--frames", "2", "--png", self.path("f"))
        self.assertEqual(r.returncode, 0, r.stderr)
        data = reader.communicate(timeout=60)[0]
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("f")).st_mode))
        self.assertEqual(self.listing(), ["f"])

    def test_standard_output_by_its_names(self):
        for name in ("-", "/dev/stdout", "/proc/self/fd/1"):
            with self.subTest(name=name):
                before = os.lstat(name) if name != "-" else None
                with open(self.path("out.png"), "wb") as out:
                    r = run("--frames", "2", "--png", name, stdout=out)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assert_png(self.path("out.png"))
                if before:
                    after = os.lstat(name)
                    self.assertEqual((after.st_mode, after.st_ino), (before.st_mode, before.st_ino))
                # Through a pipe, too.
                r = run("--frames", "2", "--png", name)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(self.listing(), ["out.png"])

    def test_read_only_folder_names_the_folder(self):
        os.mkdir(self.path("ro"))
        os.chmod(self.path("ro"), 0o555)
        record = RECORD
        command = []
        if os.geteuid() == 0:
            # Root writes in any folder: the case is that of anyone else, who runs a copy
            # of the recorder where anyone may.
            bin_dir = tempfile.mkdtemp(prefix="torvex-record-bin.")
            self.addCleanup(shutil.rmtree, bin_dir)
            os.chmod(bin_dir, 0o755)
            record = shutil.copy(RECORD, bin_dir)
            command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        command += [record, "--frames", "1", "--png", self.path("ro", "x.png")]
        r = subprocess.run(command, capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr.decode(),
                         f"torvex-record: cannot write in {self.path('ro')}: Permission denied\n")
        self.assertEqual(self.listing(), ["ro"])


class Deaths(unittest.TestCase):
    """However the recorder dies, no temporary file is left."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="torvex-record-deaths.")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_file_size_limit_is_a_write_failure(self):
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100 * 1024, 100 * 1024))
        r = run("--frames", "300", "--gif", "x.gif", "--png", "x.png", cwd=self.dir,
                preexec_fn=limit)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr, b"torvex-record: cannot write x.gif: File too large\n")
        self.assertEqual(os.listdir(self.dir), [])

    def test_signals_that_kill_leave_nothing(self):
        for sig in (signal.SIGUSR1, signal.SIGALRM, signal.SIGUSR2):
            with self.subTest(signal=sig.name):
                proc = subprocess.Popen([RECORD, "--frames", "100000000", "--gif", "x.gif",
                                         "--png", "x.png"], cwd=self.dir)
                # Until the GIF has grown in its nameless file.
                deadline = time.monotonic() + 60
                while time.monotonic() < deadline and proc.poll() is None:
                    sizes = []
                    for fd in os.listdir(f"/proc/{proc.pid}/fd"):
                        fd = f"/proc/{proc.pid}/fd/{fd}"
                        try:
                            if os.readlink(fd).endswith(" (deleted)"):
                                sizes.append(os.stat(fd).st_size)
                        except OSError:
                            pass
                    if max(sizes, default=0) > 100_000:
                        break
                    time.sleep(0.05)
                proc.send_signal(sig)
                self.assertEqual(proc.wait(timeout=60), -sig)
                self.assertEqual(os.listdir(self.dir), [])


if __name__ == "__main__":
    unittest.main()
