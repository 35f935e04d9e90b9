#!/usr/bin/env python3
"""torvex-record on a file system without nameless files (no_tmpfile.so preloaded): the
short hidden name that stands in is renamed into place at the end, and removed whatever
signal ends the recorder."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

RECORD = os.path.abspath(sys.argv.pop(1))
NO_TMPFILE = os.path.abspath(sys.argv.pop(1))
assert os.path.exists(NO_TMPFILE), NO_TMPFILE
ENV = dict(os.environ, LD_PRELOAD=NO_TMPFILE,
           ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")


def hidden(names):
    return [n for n in names if n.startswith(".torvex-")]


class NamedTemp(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="torvex-record-named.")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def start(self):
        proc = subprocess.Popen([RECORD, "--frames", "100000000", "--gif", "x.gif", "--png",
                                 "x.png"], cwd=self.dir, env=ENV, stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        return proc

    def wait_for_hidden_gif(self, proc):
        """The hidden names once the GIF's has grown past 100 kB."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and proc.poll() is None:
            names = hidden(os.listdir(self.dir))
            sizes = [os.stat(os.path.join(self.dir, n)).st_size for n in names]
            if len(names) == 2 and max(sizes) > 100_000:
                return names
            time.sleep(0.05)
        self.fail(f"no hidden files growing: {os.listdir(self.dir)}")

    def test_renamed_into_place_keeping_the_mode(self):
        long_name = "l" * (os.pathconf(self.dir, "PC_NAME_MAX") - 4) + ".png"
        target = os.path.join(self.dir, long_name)
        with open(target, "wb") as f:
            f.write(b"old")
        os.chmod(target, 0o640)
        r = subprocess.run([RECORD, "--frames", "3", "--png", long_name, "--gif", "x.gif"],
                           cwd=self.dir, env=ENV, capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted([long_name, "x.gif"]))
        self.assertEqual(os.stat(target).st_mode & 0o777, 0o640)
        subprocess.run(["pngcheck", "-q", target], check=True)

    def test_signals_that_kill_remove_the_hidden_files(self):
        for sig in (signal.SIGUSR1, signal.SIGALRM, signal.SIGUSR2, signal.SIGVTALRM):
            with self.subTest(signal=sig.name):
                proc = self.start()
                self.assertEqual(len(self.wait_for_hidden_gif(proc)), 2)
                proc.send_signal(sig)
                self.assertEqual(proc.wait(timeout=60), -sig, proc.stderr.read())
                proc.stderr.close()
                self.assertEqual(os.listdir(self.dir), [])

    def test_stop_signals_keep_the_files_and_nothing_else(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                proc = self.start()
                self.wait_for_hidden_gif(proc)
                proc.send_signal(sig)
                self.assertEqual(proc.wait(timeout=60), -sig, proc.stderr.read())
                proc.stderr.close()
                self.assertEqual(sorted(os.listdir(self.dir)), ["x.gif", "x.png"])
                subprocess.run(["pngcheck", "-q", os.path.join(self.dir, "x.png")], check=True)
                for name in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, name))

    def test_file_size_limit_removes_the_hidden_files(self):
        import resource

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100 * 1024, 100 * 1024))
        r = subprocess.run([RECORD, "--frames", "300", "--gif", "x.gif"], cwd=self.dir,
                           env=ENV, capture_output=True, timeout=60, preexec_fn=limit)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr, b"torvex-record: cannot write x.gif: File too large\n")
        self.assertEqual(os.listdir(self.dir), [])


if __name__ == "__main__":
    unittest.main()
