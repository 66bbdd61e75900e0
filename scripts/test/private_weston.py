"""A headless weston of the test's own: a Wayland compositor with no screen,
optionally with its X server (XWayland), in a runtime folder of its own,
started and stopped by the test.

    with PrivateWeston(runtime_folder, xwayland=True) as weston:
        environment.update(weston.environment())

`environment()` names its Wayland socket (WAYLAND_DISPLAY, in the runtime
folder, which it sets as XDG_RUNTIME_DIR) and, with XWayland, its X display
(DISPLAY); without XWayland DISPLAY is left out. The compositor is stopped
when the block ends, however it ends. Debian's weston brings the headless
backend; XWayland comes with the xwayland package.
"""
import os
import re
import signal
import subprocess
import time

WIDTH, HEIGHT = 1280, 800


class PrivateWeston:
    def __init__(self, runtime, xwayland=False):
        self.runtime = runtime
        self.xwayland = xwayland
        self.socket = "wayland-test-%d" % os.getpid()
        self.display = None
        self.process = None
        self.log = os.path.join(runtime, "weston.log")

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.stop()

    def start(self):
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        arguments = ["/usr/bin/weston", "--backend=headless-backend.so", "--socket=" + self.socket,
                     "--width=%d" % WIDTH, "--height=%d" % HEIGHT, "--idle-time=0", "--log=" + self.log]
        if self.xwayland:
            arguments.append("--xwayland")
        environment = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        environment.pop("WAYLAND_DISPLAY", None)
        environment.pop("DISPLAY", None)
        self.process = subprocess.Popen(arguments, env=environment, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        self._wait_until(lambda: os.path.exists(os.path.join(self.runtime, self.socket))
                         and (not self.xwayland or self._x_display()), "weston to take clients")
        if self.xwayland:
            self.display = self._x_display()

    def stop(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.process = None

    def environment(self):
        """The variables a client of this compositor runs with."""
        variables = {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": self.socket,
                     "XDG_SESSION_TYPE": "wayland"}
        if self.display:
            variables["DISPLAY"] = self.display
        return variables

    def _x_display(self):
        """The X display weston's X server listens on, as its log names it."""
        if not os.path.exists(self.log):
            return None
        with open(self.log, encoding="utf-8", errors="replace") as f:
            found = re.search(r"xserver listening on display (:\d+)", f.read())
        return found.group(1) if found else None

    def _wait_until(self, condition, what):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if condition():
                return
            if self.process.poll() is not None:
                raise RuntimeError("weston ended before %s:\n%s" % (what, self._log_text()))
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("timed out waiting for %s:\n%s" % (what, self._log_text()))

    def _log_text(self):
        if not os.path.exists(self.log):
            return ""
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read()
