"""A pseudo-terminal that plays the terminal for a program under test: a size of its own,
the program started on it as a shell starts a command, and what the program sends it
read back for a while or until a given sequence."""
import fcntl
import os
import select
import struct
import subprocess
import termios
import time


def open_terminal(rows, cols):
    """A new pseudo-terminal of `rows` x `cols` cells: (master, slave) descriptors."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    return master, slave


def start(argv, slave, **env):
    """Runs argv on the terminal (standard input and output; standard error a pipe) in a
    session of its own with the terminal as its controlling one, as a shell's command
    has, with no display to open (DISPLAY and WAYLAND_DISPLAY unset) and `env` added."""
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment.update(env)

    def own_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    return subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                            env=environment, preexec_fn=own_terminal)


def read_for(fd, seconds, until=None):
    """What can be read from fd for `seconds`, or until `until` has been read, or until
    the other end has closed."""
    got = b""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.02)
        if ready:
            try:
                got += os.read(fd, 65536)
            except OSError:  # the other end closed
                break
            if until is not None and until in got:
                break
    return got
