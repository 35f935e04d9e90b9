"""Headless chromium driven over its DevTools protocol, and a static server beside it.

Each Browser has a user data directory of its own in a temporary folder and lets
chromium pick its DevTools port (written to DevToolsActivePort there), so that any
number of tests run side by side. Leaving the `with` block, by any road, ends chromium
and the server with their children and removes the folder.
"""

import base64
import contextlib
import itertools
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket


class Failure(Exception):
    pass


def wait_for(what, predicate, timeout, step=0.05):
    """predicate() once it is true, within `timeout` seconds; else Failure."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(step)


def _end(process):
    """Ends a process started in a session of its own, with everything in that session."""
    if process.poll() is None:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    else:
        # The leader is gone; its session may not be.
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGKILL)


@contextlib.contextmanager
def static_server(folder):
    """Serves `folder` on 127.0.0.1 with python's http.server; yields its base URL."""
    server = subprocess.Popen(
        [sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
         "--directory", folder],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    try:
        line = server.stdout.readline()  # "Serving HTTP on 127.0.0.1 port N (...) ..."
        words = line.split()
        if "port" not in words:
            raise Failure(f"http.server did not start: {line!r}")
        yield f"http://127.0.0.1:{words[words.index('port') + 1]}/"
    finally:
        _end(server)
        server.stdout.close()


class Page:
    """One tab, over its own DevTools connection."""

    def __init__(self, url):
        self._ws = websocket.create_connection(url, timeout=60, suppress_origin=True)
        self._ids = itertools.count(1)
        self.console = []  # console messages, as text
        self.errors = []   # exceptions the page did not catch
        self.paused = []   # IDs of requests held (Fetch.enable), in the order made

    def close(self):
        self._ws.close()

    def call(self, method, **params):
        id_ = next(self._ids)
        self._ws.send(json.dumps({"id": id_, "method": method, "params": params}))
        while True:
            message = json.loads(self._ws.recv())
            if message.get("id") == id_:
                if "error" in message:
                    raise Failure(f"{method}: {message['error']}")
                return message["result"]
            self._event(message)

    def _event(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            self.console.append(" ".join(str(a.get("value", a.get("description", "")))
                                         for a in params.get("args", [])))
        elif method == "Fetch.requestPaused":
            self.paused.append(params["requestId"])
        elif method == "Runtime.exceptionThrown":
            self.errors.append(params["exceptionDetails"].get("exception", {})
                               .get("description", str(params["exceptionDetails"])))

    def eval(self, expression, timeout=60):
        """The value of a JavaScript expression (a promise is awaited)."""
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True,
                           returnByValue=True, timeout=timeout * 1000)
        if "exceptionDetails" in result:
            raise Failure(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait(self, what, expression, timeout=30):
        """The value of `expression` once it is truthy; checks for page errors meanwhile."""
        def check():
            if self.errors:
                raise Failure(f"the page threw: {self.errors}")
            return self.eval(expression)
        return wait_for(what, check, timeout, step=0.1)

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def key(self, key, code, text=None, modifiers=0, windows_code=0):
        """A key pressed and released, as the keyboard sends it."""
        down = {"type": "keyDown", "key": key, "code": code, "modifiers": modifiers,
                "windowsVirtualKeyCode": windows_code}
        if text is not None:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  modifiers=modifiers, windowsVirtualKeyCode=windows_code)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))


class Browser:
    """Headless chromium with a window of `size` pixels."""

    def __init__(self, size=(800, 600), extra_args=()):
        self._size = size
        self._extra = list(extra_args)

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="torvex-chromium-")
        self._pages = []
        args = ["chromium", "--headless=new", f"--user-data-dir={self.folder}",
                "--remote-debugging-port=0", "--no-first-run", "--no-default-browser-check",
                "--disable-gpu", "--mute-audio", "--disable-extensions",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--password-store=basic", "--use-mock-keychain",
                f"--window-size={self._size[0]},{self._size[1]}", *self._extra]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # chromium refuses root without it
        self._log = os.path.join(self.folder, "stderr.log")
        with open(self._log, "wb") as log:
            self.process = subprocess.Popen(args + ["about:blank"], stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=log,
                                            start_new_session=True)
        try:
            port_file = os.path.join(self.folder, "DevToolsActivePort")

            def port():
                if self.process.poll() is not None:
                    with open(self._log, errors="replace") as log:
                        raise Failure("chromium ended at start: " + log.read()[-2000:])
                with contextlib.suppress(OSError, ValueError, IndexError):
                    with open(port_file) as f:
                        return int(f.read().split()[0])
                return None
            self.port = wait_for("chromium's DevTools port", port, 60)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for page in self._pages:
            with contextlib.suppress(Exception):
                page.close()
        _end(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def _json(self, path, method="GET"):
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", method=method)
        with urllib.request.urlopen(request, timeout=30) as response:
            return json.load(response)

    def page(self, url):
        """A new tab at `url`, its console and exceptions reported."""
        target = self._json("/json/new?about:blank", method="PUT")
        page = Page(target["webSocketDebuggerUrl"])
        self._pages.append(page)
        page.call("Runtime.enable")
        page.call("Page.enable")
        page.navigate(url)
        return page
