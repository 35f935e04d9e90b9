#!/usr/bin/env python3
"""torvex on terminals whose answers come late, as over a slow link: a pseudo-terminal
plays each terminal (xterm -ti vt340, kitty, tmux, GNU screen, one that answers
nothing), giving every answer a fixed time after it was asked. torvex runs from a real
shell on the pseudo-terminal, which afterwards prints what was left in its input.

For each terminal and delay (0, 0.15, 0.3, 1 s, and 2.5 s, longer than torvex waits
for the answers at start-up): the drawing chosen is the one that terminal answers for; pictures keep coming; a key ends torvex within the delay and a
margin; nothing reaches the shell; inside a multiplexer no APC string is sent (tmux
takes it for the pane's title); under screen the end clears the screen; kitty's shared
memory probe is there when the terminal reads it; replies not asked for (a colour xterm
cannot parse, a mode report) are dropped, never keys. A key typed at once, while torvex
still waits for the answers, ends it too, with nothing left for the shell. The figures
(pictures a second, answers in flight, key to end) are printed; the bounds asserted
hold with margin on a loaded machine.

usage: terminal_slow_link_test.py path/to/torvex
"""
import base64
import concurrent.futures
import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

# What each terminal answers to each query torvex may send (None: nothing).
DA1 = rb"\x1b\[c"
QUERY = re.compile(rb"\x1b\[c|\x1b\[14t|\x1b\[\?2;1;0S|\x1bP\$qm\x1b\\|\x1b_G([^\x1b]*)\x1b\\")
TERMINALS = {
    "xterm_vt340": dict(
        env=dict(TERM="xterm-256color"),
        da1=b"\x1b[?63;1;2;4;6;9;15;16;22;28c", colour=b"\x1bP1$r0;48:2::1:2:3m\x1b\\",
        pixels=None, geometry=b"\x1b[?2;0;1000;1000S", kitty=False, want="sixel"),
    "kitty": dict(
        env=dict(TERM="xterm-kitty"),
        da1=b"\x1b[?62;c", colour=b"\x1bP1$r48:2:1:2:3m\x1b\\", pixels=b"\x1b[4;533;720t",
        geometry=None, kitty=True, want="kitty"),
    "tmux": dict(
        env=dict(TERM="tmux-256color", TMUX="/tmp/tmux-0/default,1,0"),
        da1=b"\x1b[?1;2c", colour=None, pixels=None, geometry=None, kitty=False,
        want="24-bit half blocks"),
    "screen": dict(
        env=dict(TERM="screen", STY="1.pts-0.host"),
        da1=b"\x1b[?1;2c", colour=None, pixels=None, geometry=None, kitty=False,
        want="256-colour half blocks"),
    # xterm, which also sends what it was not asked (a background colour it cannot
    # parse, a mode report) a second in: dropped, never keys.
    "odd_replies": dict(
        env=dict(TERM="xterm-256color"),
        da1=b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", colour=b"\x1bP1$r0;48:2::1:2:3m\x1b\\",
        pixels=None, geometry=None, kitty=False, want="24-bit half blocks",
        unasked=b"\x1b]11;rgb:zz\x07\x1b[?2026;2$y"),
    "silent": dict(
        env=dict(TERM="xterm-256color"),
        da1=None, colour=None, pixels=None, geometry=None, kitty=False,
        want="256-colour half blocks"),
}
DELAYS = (0, 0.15, 0.3, 1.0)

# The shell that runs torvex (its pid in the file $2), then, once late answers would
# have come, prints its status and what it finds in the terminal's input (as cat -v
# shows it).
SHELL = r'''sh -c 'echo $$ >"$1"; exec "$0"' "$0" "$2"; s=$?
sleep "$1"
stty -icanon -echo min 0 time 3
printf '\nEND %s [' "$s"; cat -v; printf ']LEFT\n'
'''


def drawing(picture):
    if b"\x1bP0;1;0q" in picture:
        return "sixel"
    if b"\x1b_Ga=T" in picture:
        return "kitty"
    if b"48;2;" in picture:
        return "24-bit half blocks"
    if b"48;5;" in picture:
        return "256-colour half blocks"
    return None


def own_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def run(torvex, name, delay, key_at):
    """Plays terminal `name`, each answer `delay` s late, and types a key `key_at` s
    after the first query; returns the figures, or a list of failures."""
    t = TERMINALS[name]
    master, slave = os.openpty()
    # 90x41 cells of 8x13 pixels: a picture of 693x520 in sixel.
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 41, 90, 720, 533))
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "STY", "COLORTERM")
           and not k.startswith("SSH_")}
    env.update(t["env"], LC_ALL="C.UTF-8")
    if delay > 0:
        env["SSH_CONNECTION"] = "127.0.0.1 50000 127.0.0.1 22"  # late: far away
    pid_file = tempfile.NamedTemporaryFile(prefix="torvex-pid-")
    proc = subprocess.Popen(["sh", "-c", SHELL, torvex, str(delay + 0.5), pid_file.name],
                            stdin=slave, stdout=slave, stderr=subprocess.PIPE, env=env,
                            preexec_fn=own_terminal)
    os.close(slave)
    failures = []
    got = bytearray()
    scanned = 0  # queries before this are answered
    due = []  # (time, answer) to send, in order
    pictures = []  # when each picture began
    first_query = key_sent = ended = None
    most_owed = 0
    probe = None
    unasked_sent = False
    start = time.monotonic()
    try:
        while time.monotonic() - start < 40:
            now = time.monotonic()
            while due and due[0][0] <= now:
                os.write(master, answer_bytes(due.pop(0)[1]))
            if (t.get("unasked") and first_query is not None and now >= first_query + 1
                    and not unasked_sent):
                os.write(master, t["unasked"])
                unasked_sent = True
            if key_sent is None and first_query is not None and now >= first_query + key_at:
                os.write(master, b"q")
                key_sent = now
            timeout = min(0.01, max(0, due[0][0] - now)) if due else 0.01
            if not select.select([master], [], [], timeout)[0]:
                continue
            try:
                chunk = os.read(master, 1 << 20)
            except OSError:
                break  # the shell has ended
            if not chunk:
                break
            now = time.monotonic()
            before = len(got)
            got += chunk
            for m in QUERY.finditer(got, scanned):
                scanned = m.end()
                first_query = first_query or now
                answer = answer_to(t, m)
                if isinstance(answer, tuple):
                    probe = answer[1]
                if answer is not None:
                    due.append((now + delay, answer))
                    most_owed = max(most_owed, len(due))
            scanned = max(scanned, len(got) - 600)  # no query is longer
            tail = bytes(got[max(0, before - 7):])
            pictures += [now] * tail.count(b"\x1b[?2026h")
            if ended is None and b"\x1b[?1049l" in tail:
                ended = now
            if b"]LEFT" in tail:
                break
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        os.close(master)
    out = bytes(got)
    err = proc.stderr.read().decode()
    left = re.search(rb"END (\d+) \[(.*?)\]LEFT", out, re.S)
    if not left:
        return [f"{name} {delay}: the shell never printed what it read: {out[-200:]!r}"]
    figures = dict(terminal=name, delay=delay, key_at=key_at, status=int(left.group(1)),
                   left=left.group(2))
    # The drawing of each picture, from its bytes up to the next.
    starts = [m.start() for m in re.finditer(rb"\x1b\[\?2026h", out)]
    kinds = [drawing(out[a:b]) for a, b in zip(starts, starts[1:] + [len(out)])]
    figures["drawing"] = kinds[-1] if kinds else None
    figures["first_drawing"] = kinds[0] if kinds else None
    figures["pictures"] = len(starts)
    figures["first_4s"] = sum(1 for p in pictures if p - (first_query or 0) < 4)
    # Once the first answers are in (and the pictures on their way have grown).
    figures["rate"] = sum(1 for p in pictures if 1 <= p - (first_query or 0) < 4) / 3
    figures["most_owed"] = most_owed
    figures["key_to_end"] = ended - key_sent if ended and key_sent else None
    if figures["status"] != 0:
        failures.append(f"status {figures['status']}: {err}")
    if figures["left"]:
        failures.append(f"the shell read {figures['left']!r}")
    if key_at > 1 and figures["drawing"] != t["want"]:
        failures.append(f"drawn in {figures['drawing']}, want {t['want']}")
    if delay > 2 and key_at > 2 and "half blocks" not in (figures["first_drawing"] or ""):
        failures.append(f"first drawn in {figures['first_drawing']} before any answer came")
    if ended and (key_sent is None or ended < key_sent):
        failures.append("ended before the key")
    if figures["key_to_end"] is None:
        failures.append("did not end on a key")
    elif figures["key_to_end"] > (2.5 if key_at > 1 else 4.5) + delay:
        failures.append(f"ended {figures['key_to_end']:.2f} s after the key")
    # The pictures follow the answers, so a player slowed by a loaded machine (every
    # answer late by its time to read the pictures before it) gets fewer: the bound is
    # well above what a writer that waits out each answer's second would send.
    if key_at > 1 and figures["pictures"] < (5 if delay > 0.5 else 10):
        failures.append(f"only {figures['pictures']} pictures")
    if name in ("tmux", "screen") and b"\x1b_" in out:
        failures.append("an APC string went to a multiplexer")
    if name == "screen" and b"\x1b[0m\x1b[H\x1b[2J" not in out[out.rfind(b"\x1b[?2026h"):]:
        failures.append("the end left the picture on the screen")
    if name == "kitty" and (probe is None) != (delay > 0):
        failures.append("kitty asked to read shared memory from elsewhere, or not from here")
    if probe in probes_missing:
        failures.append("the probe's object was gone before the terminal read it")
    with open(pid_file.name) as f:
        pid = f.read().strip()
    pid_file.close()
    if any(f.startswith(f"torvex-{pid}-") for f in os.listdir("/dev/shm")):
        failures.append("shared memory left behind")
    wants_message = t["da1"] is None or (delay > 2 and key_at > 2)
    if wants_message != ("has not answered" in err):
        failures.append(f"stderr: {err!r}")
    return [f"{name} {delay} s (key at {key_at} s): {f}" for f in failures] or figures


def answer_to(t, m):
    """What terminal `t` answers to the query `m` (None: nothing); the kitty probe's
    answer is ("probe", its object's name), made when it is sent. Kitty reads a picture
    sent in shared memory as it comes, and unlinks its object."""
    q = m.group(0)
    if q == b"\x1b[c":
        return t["da1"]
    if q == b"\x1b[14t":
        return t["pixels"]
    if q == b"\x1b[?2;1;0S":
        return t["geometry"]
    if q.startswith(b"\x1bP"):
        return t["colour"]
    keys, _, payload = m.group(1).partition(b";")
    if not t["kitty"]:
        return None
    if b"a=T" in keys and b"t=s" in keys:
        try:
            os.unlink("/dev/shm" + base64.b64decode(payload).decode())
        except FileNotFoundError:
            pass  # unlinked by torvex (at its end, or on a resize) before it was read
        return None
    if b"a=q" not in keys:
        return None
    if b"t=s" in keys:
        return ("probe", base64.b64decode(payload).decode())
    return b"\x1b_Gi=31;OK\x1b\\"


# The probes whose object was gone when the terminal came to read it.
probes_missing = set()


def answer_bytes(answer):
    """The bytes of an answer; the kitty probe's read as kitty does: OK and its object
    unlinked if it is there, else the error kitty gives."""
    if not isinstance(answer, tuple):
        return answer
    try:
        os.unlink("/dev/shm" + answer[1])
        return b"\x1b_Gi=32;OK\x1b\\"
    except FileNotFoundError:
        probes_missing.add(answer[1])
        return b"\x1b_Gi=32;EBADF:Failed to open file for graphics transmission\x1b\\"


def run_case(case):
    return run(*case)


def main():
    torvex = sys.argv[1]
    cases = [(name, d, 4) for name in TERMINALS for d in DELAYS if name != "odd_replies"]
    cases += [("odd_replies", d, 4) for d in (0, 0.3)]
    cases += [(name, d, 0.05) for name in ("xterm_vt340", "kitty") for d in DELAYS]
    # Slower than torvex waits for: drawn in cells at first, then as the answers say.
    cases += [(name, 2.5, 6) for name in ("xterm_vt340", "kitty")]
    failures = []
    # Each case's player in a process of its own: four in one would share one
    # interpreter's lock, and each answer would wait on the others' reading.
    with concurrent.futures.ProcessPoolExecutor(max_workers=4) as pool:
        for result in pool.map(run_case, [(torvex, *c) for c in cases]):
            if isinstance(result, list):
                failures += result
                continue
            r = result
            print(f"{r['terminal']:12} {r['delay']:4} s key at {r['key_at']:4} s: "
                  f"{r['first_drawing']}, then {r['drawing']}, {r['pictures']} pictures ({r.get('first_4s')} in the "
                  f"first 4 s, {r['rate']:.0f} a second from 1 s to 4 s), at most {r['most_owed']} answers in flight, key to end "
                  f"{r['key_to_end']:.3f} s, the shell read {r['left']!r}")
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("ok: every terminal and delay")


if __name__ == "__main__":
    main()
