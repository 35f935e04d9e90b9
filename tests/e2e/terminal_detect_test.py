#!/usr/bin/env python3
"""torvex asks the terminal what it draws: on a pseudo-terminal that plays the
terminal, keys typed while it waits for the answers are kept, in order, and the answers
never reach anyone as keys. The first key ends the fire (status 0); the one after it,
and nothing else, is left in the terminal's input for whoever reads it next.

usage: terminal_detect_test.py path/to/torvex
"""
import os
import subprocess
import sys
import termios
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from pty_terminal import open_terminal, read_for, start  # noqa: E402


def main():
    torvex = sys.argv[1]
    master, slave = open_terminal(24, 80)
    proc = start([torvex], slave, TERM="xterm-256color")
    try:
        asked = read_for(master, 10, until=b"\x1b[c")
        if b"\x1b[c" not in asked:
            sys.exit(f"FAIL: torvex asked nothing of the terminal: {asked[:80]!r}")
        # Typed while torvex waits, then the answers, as a VT340 would give them.
        os.write(master, b"qz")
        os.write(master, b"\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?63;1;2;4;6;9;15;16;22;28c")
        shown = read_for(master, 10, until=b"\x1b[?1049l")
        try:
            status = proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            sys.exit("FAIL: the key typed during the questions did not end torvex")
        if status != 0:
            sys.exit(f"FAIL: status {status}: {proc.stderr.read().decode()}")
        if b"\x1b[?1049h" not in shown:
            sys.exit("FAIL: torvex never took the screen")
        tty.setraw(slave, termios.TCSANOW)  # not TCSAFLUSH: the input is what is looked at
        left = read_for(slave, 0.5)
        if left != b"z":
            sys.exit(f"FAIL: the terminal's input holds {left!r} after torvex, want b'z'")
        print("ok: keys typed during the questions kept in order, the answers taken; "
              "the shell gets 'z'")
    finally:
        if proc.poll() is None:
            proc.kill()


main()
