#!/usr/bin/env python3
"""torvex stopped from outside between finding that keys were typed and reading them,
while the shell reads them and sets the terminal as it likes (a preloaded read() plays
that moment, then continues torvex as fg does): torvex does not wait in a read for a
line that will never come, takes the terminal again, and the next key ends it with 0.

usage: terminal_input_taken_test.py TORVEX INPUT_TAKEN_LIBRARY
"""
import fcntl
import os
import select
import struct
import subprocess
import sys
import termios
import time


def run(torvex, library):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))

    def own_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "STY")}
    env.update(TERM="xterm-256color", LC_ALL="C.UTF-8", LD_PRELOAD=library,
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
    proc = subprocess.Popen([torvex], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                            env=env, preexec_fn=own_terminal)
    os.close(slave)
    got = bytearray()
    sent = []  # when each key was typed
    start = time.monotonic()
    try:
        # It answers nothing: torvex draws in cells once it has waited for the answers.
        while time.monotonic() - start < 20 and proc.poll() is None:
            if select.select([master], [], [], 0.05)[0]:
                try:
                    got += os.read(master, 1 << 16)
                except OSError:
                    break
            if not sent and got.count(b"\x1b[?2026h") >= 3:
                os.write(master, b"k")  # taken by the shell
                sent.append(time.monotonic())
            elif sent and len(sent) == 1 and time.monotonic() - sent[0] > 1:
                os.write(master, b"q")  # the key that ends it
                sent.append(time.monotonic())
    finally:
        if proc.poll() is None:
            proc.kill()
        status = proc.wait()
        os.close(master)
    err = proc.stderr.read().decode()
    if len(sent) < 2:
        return [f"no picture to type at ({len(got)} bytes)"]
    if status == -9:
        return [f"the key after the taken one did not end it within 20 s: {err}"]
    if status != 0:
        return [f"status {status} after the key: {err}"]
    print("ok: the key after the taken one ended it with 0")
    return []


def main():
    torvex, library = sys.argv[1:3]
    failures = run(torvex, library)
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
