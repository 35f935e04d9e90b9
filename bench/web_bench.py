#!/usr/bin/python3
"""The page's costs in headless chromium: the frame stages plain against fast, the
page's own frame time, the CPU time of the whole chromium process tree against the
floor (a bare page that puts a 320x200 picture on its canvas at every animation frame),
and the page's weight.

usage: bench/web_bench.py SITE   (SITE: build-web, from `make web`)
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "lib"))
import chromium  # noqa: E402

SITE = os.path.abspath(sys.argv[1])
SECONDS = 10
TICK = os.sysconf("SC_CLK_TCK")


def tree_cpu(session):
    """CPU seconds (user + system) of every process in the session `session`."""
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session:  # fields from the state on: state ppid pgrp session
            total += int(fields[11]) + int(fields[12])
    return total / TICK


def cpu_of(base, url, ready):
    """Cores the chromium process tree takes while showing `url`, over SECONDS."""
    with chromium.Browser() as browser:
        page = browser.page(base + url)
        page.wait("the page", ready, 60)
        time.sleep(2)
        c0, t0 = tree_cpu(browser.process.pid), time.monotonic()
        time.sleep(SECONDS)
        c1, t1 = tree_cpu(browser.process.pid), time.monotonic()
        return (c1 - c0) / (t1 - t0)


def main():
    with chromium.static_server(SITE) as base:
        with chromium.Browser() as browser:
            page = browser.page(base + "bench/index.html")
            # Console messages come in with the answers to calls.
            chromium.wait_for("the stage timings",
                              lambda: page.eval("1") and "done" in page.console, 300, 0.2)
            print("stage          plain µs   fast µs")
            for line in page.console[:-1]:
                name, plain, fast = line.split()
                print(f"{name:14} {float(plain):8.2f}  {float(fast):8.2f}")

            page = browser.page(base + "index.html")
            page.wait("the fire", "window.torvex && torvex.refreshes() > 70", 60)
            page.eval("torvex.frameTime()")
            time.sleep(5)
            print(f"page, real clock: {page.eval('torvex.frameTime()') * 1000:.1f} µs "
                  "computed per frame")
            page = browser.page(base + "index.html#frames=1000000")
            page.wait("the fire", "window.torvex && torvex.refreshes() > 70", 60)
            page.eval("torvex.frameTime()")
            time.sleep(3)
            print(f"page, virtual clock: {page.eval('torvex.frameTime()') * 1000:.1f} µs "
                  "computed per frame")

        for run in (1, 2):
            bare = cpu_of(base, "bench/bare.html", "window.bare && bare.frames() > 10")
            fire = cpu_of(base, "index.html", "window.torvex && torvex.refreshes() > 70")
            print(f"CPU over {SECONDS} s, run {run}: bare page {bare:.3f} cores, "
                  f"torvex {fire:.3f} cores: {fire / bare:.2f} times the floor")

    page = ["index.html", "page.js", "torvex.js", "torvex.wasm"]
    weight = sum(os.path.getsize(os.path.join(SITE, f)) for f in page)
    single = os.path.getsize(os.path.join(SITE, "torvex.html"))
    print(f"page weight: {weight} bytes ({' + '.join(page)}); torvex.html {single} bytes")


if __name__ == "__main__":
    main()
