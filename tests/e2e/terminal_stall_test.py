#!/usr/bin/env python3
"""torvex on a terminal that stops reading: the program goes on regardless.

A pseudo-terminal of 160x50 whose other end is not read fills up within one picture.
A key typed then must still be taken and end the program (which gives the terminal its
settings back before it waits to write the rest), so output never held up the frame
loop. Once the terminal reads again, torvex leaves the alternate screen and ends with 0.

usage: terminal_stall_test.py path/to/torvex
"""
import os
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from pty_terminal import open_terminal, read_for, start  # noqa: E402


def main():
    torvex = sys.argv[1]
    master, slave = open_terminal(50, 160)
    cooked = termios.tcgetattr(slave)
    proc = start([torvex], slave, TERM="xterm-256color", COLORTERM="truecolor",
                 LC_ALL="C.UTF-8")
    try:
        # The questions torvex asks first (it waits a moment for answers that never
        # come), then the picture.
        shown = read_for(master, 10, until=b"\x1b[?1049h")
        shown = shown[shown.find(b"\x1b[?1049h"):]
        shown += read_for(master, 10, until=b"48;2;")
        if b"\x1b[?1049h" not in shown or b"48;2;" not in shown:
            sys.exit("FAIL: no picture on the terminal")

        # The terminal stops reading: its buffer fills at once.
        time.sleep(0.5)
        if proc.poll() is not None:
            sys.exit(f"FAIL: torvex ended while the terminal was stalled ({proc.returncode})")
        os.write(master, b"q")
        end = time.monotonic() + 5
        while termios.tcgetattr(slave)[3] != cooked[3]:
            if time.monotonic() > end:
                sys.exit("FAIL: a key typed on the stalled terminal was not taken: "
                         "the program waits for its output")
            time.sleep(0.02)
        print("ok: the key was taken while the terminal did not read")

        # Reading again: the rest, the way back, and the end.
        tail = read_for(master, 5, until=b"\x1b[?1049l")
        if b"\x1b[?1049l" not in tail:
            sys.exit("FAIL: the alternate screen was not left")
        status = proc.wait(timeout=5)
        if status != 0:
            sys.exit(f"FAIL: exit status {status}, want 0")
        if termios.tcgetattr(slave) != cooked:
            sys.exit("FAIL: terminal settings not given back")
        # This terminal answers nothing, which torvex says once.
        err = proc.stderr.read().split(b"\n", 1)
        if not err[0].startswith(b"torvex: the terminal has not answered") or err[1]:
            sys.exit(f"FAIL: torvex wrote to stderr: {err!r}")
        print("ok: terminal given back, status 0")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


main()
