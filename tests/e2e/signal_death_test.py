#!/usr/bin/env python3
"""Every executable, stopped by a signal, dies of it once it has given back what it took.

For each host (torvex in a terminal and in a window, torvex-saver on the root window,
torvex-record) and each stop signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT), sent once the
program catches them: its parent sees a death by that signal, a shell running it shows
128+N, and what it took is back (the terminal's settings and its screen; the recorder's
picture is written). A hang-up ignored as nohup ignores it stays ignored.

usage: signal_death_test.py TORVEX TORVEX_RECORD [TORVEX_SAVER]
(torvex-saver, and torvex in a window, need Xvfb and x11-utils)
"""
import os
import resource
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

STOP_SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT]
ENTER = b"\x1b[?1049h"
LEAVE = b"\x1b[?1049l"


def fail(message):
    sys.exit(f"FAIL: {message}")


def caught(pid):
    """The signals process `pid` has handlers for."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    mask = int(line.split()[1], 16)
                    return {s for s in range(1, 65) if mask >> (s - 1) & 1}
    except FileNotFoundError:
        pass
    return set()


def child_of(pid):
    """The one child of the shell `pid` once it has started it, else None."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as children:
            found = children.read().split()
    except FileNotFoundError:
        return None
    return int(found[0]) if found else None


def no_core():
    # SIGQUIT's default action dumps core: none is written in the test's folder.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def no_core_nohup():
    no_core()
    signal.signal(signal.SIGHUP, signal.SIG_IGN)


class Terminal:
    """A pseudo-terminal of 80x24 that torvex draws in; keeps what it was sent, and
    answers the device attributes request as a VT220 does."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.cooked = termios.tcgetattr(self.slave)
        self.sent = b""

    def files(self):
        return {"stdin": self.slave, "stdout": self.slave}

    def read(self, seconds=0.0):
        end = time.monotonic() + seconds
        while True:
            ready, _, _ = select.select([self.master], [], [], max(0, end - time.monotonic()))
            if not ready:
                return
            try:
                got = os.read(self.master, 65536)
            except OSError:
                return
            # Counted across reads: a request may arrive in two pieces.
            asked = (self.sent[-2:] + got).count(b"\x1b[c")
            self.sent += got
            if asked:
                os.write(self.master, b"\x1b[?62;22c" * asked)

    def ready(self):
        self.read()
        return ENTER in self.sent

    def check(self, what):
        self.read(0.2)
        if termios.tcgetattr(self.slave) != self.cooked:
            fail(f"{what}: the terminal's settings were not given back")
        if LEAVE not in self.sent[self.sent.rfind(ENTER):]:
            fail(f"{what}: the alternate screen was not left")

    def close(self):
        os.close(self.master)
        os.close(self.slave)


class Record:
    """torvex-record drawing many frames; stopped, it writes what was shown."""

    def __init__(self, folder):
        self.png = os.path.join(folder, "stopped.png")
        if os.path.exists(self.png):
            os.unlink(self.png)

    def files(self):
        return {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL}

    def ready(self):
        return True

    def check(self, what):
        with open(self.png, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                fail(f"{what}: the picture shown when stopped was not written")

    def close(self):
        pass


class Window:
    """torvex or torvex-saver on the private X server."""

    def files(self):
        return {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL}

    def ready(self):
        return True

    def check(self, what):
        pass

    def close(self):
        pass


def start_x():
    """Xvfb on the first free display; returns the process and the display's name.

    A server that was ending on the same display a moment before can take the new one's
    sockets with it: a server that does not answer a moment after it is ready is
    replaced."""
    for _ in range(5):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "640x480x24", "-nolisten", "tcp", "-noreset"],
                                pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        ready, _, _ = select.select([read_end], [], [], 10)
        number = os.read(read_end, 32).decode().strip() if ready else ""
        os.close(read_end)
        if number:
            time.sleep(0.2)
            answer = subprocess.run(["xdpyinfo", "-display", ":" + number],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if answer.returncode == 0:
                return xvfb, ":" + number
        xvfb.kill()
        xvfb.wait()
    fail("Xvfb did not start")


def run(what, command, env, place, sig, through_shell, nohup=False):
    """Starts `command`, sends `sig` once it catches the stop signals, and checks its end."""
    shell = ["bash", "-c", '"$@"; echo "status $?" >&2', "bash"] if through_shell else []
    proc = subprocess.Popen(shell + command, env=env, stderr=subprocess.PIPE,
                            start_new_session=True, preexec_fn=no_core_nohup if nohup else no_core,
                            **place.files())
    try:
        want = set(STOP_SIGNALS) - ({signal.SIGHUP} if nohup else set())
        end = time.monotonic() + 10
        pid = None
        while time.monotonic() < end:
            pid = child_of(proc.pid) if through_shell else proc.pid
            ready = place.ready()  # a terminal reads (and answers) what it is sent
            if pid and want <= caught(pid) and ready:
                break
            if proc.poll() is not None:
                fail(f"{what}: ended before the signal ({proc.returncode}): "
                     f"{proc.stderr.read().decode()}")
            time.sleep(0.01)
        else:
            fail(f"{what}: did not catch the stop signals within 10 s")
        time.sleep(0.2)  # the run under way
        if nohup:
            os.kill(pid, signal.SIGHUP)
            time.sleep(0.3)
            if proc.poll() is not None:
                fail(f"{what}: a hang-up ignored by nohup ended it ({proc.returncode})")
        os.kill(pid, sig)
        try:
            _, err = proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            fail(f"{what}: still running 10 s after {sig.name}")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    err = err.decode()
    if through_shell:
        # The shell's own word on the death ("Terminated") comes before; the program's
        # silence is checked where it runs alone.
        if proc.returncode != 0 or not err.endswith(f"status {128 + sig}\n"):
            fail(f"{what}: the shell says {err!r}, expected status {128 + sig}")
    elif proc.returncode != -sig:
        fail(f"{what}: ended with {proc.returncode}, expected a death by {sig.name} (-{int(sig)})")
    elif err:
        fail(f"{what}: stderr: {err}")
    place.check(what)


def main():
    torvex, record = sys.argv[1], sys.argv[2]
    saver = sys.argv[3] if len(sys.argv) > 3 else None
    base = {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XSCREENSAVER_WINDOW")}
    with tempfile.TemporaryDirectory() as folder:
        terminal_env = dict(base, TERM="xterm-256color", LC_ALL="C.UTF-8")
        xvfb = None
        try:
            # host: (command, environment, what it takes)
            hosts = {
                "torvex-record": ([record, "--frames", "100000000", "--png",
                                   os.path.join(folder, "stopped.png")], base,
                                  lambda: Record(folder)),
                "torvex in a terminal": ([torvex], terminal_env, Terminal),
            }
            if saver:
                xvfb, display = start_x()
                window_env = dict(base, DISPLAY=display, SDL_VIDEODRIVER="x11")
                hosts["torvex in a window"] = ([torvex], window_env, Window)
                hosts["torvex-saver --root"] = ([saver, "--root"], window_env, Window)
            for name, (command, env, make_place) in hosts.items():
                for sig in STOP_SIGNALS:
                    for through_shell in (False, True):
                        what = f"{name}, {sig.name}" + (", in a shell" if through_shell else "")
                        place = make_place()
                        try:
                            run(what, command, env, place, sig, through_shell)
                        finally:
                            place.close()
                    print(f"{name}, {sig.name}: died of it; the shell says {128 + sig}")
            place = Record(folder)
            run("torvex-record under nohup, SIGHUP then SIGTERM", hosts["torvex-record"][0],
                base, place, signal.SIGTERM, False, nohup=True)
            print("torvex-record under nohup: SIGHUP ignored, died of SIGTERM")
        finally:
            if xvfb:
                xvfb.terminate()
                xvfb.wait()
    print("signal death: all checks passed")


if __name__ == "__main__":
    main()
