#!/usr/bin/env python3
"""Runs the mirovan program in Wayland sessions of a headless weston of the
test's own, as a user would, with a private home folder.

A stored layout of meters survives every session type: a session in weston
with its X server (XWayland), where the user hides and shows the title
bars, and one in weston alone, each ended as the desktop ends it
(SIGTERM), leave the stored frames as they were (weston places new windows
where it likes, and Wayland tells a program no window position); the next start on a plain X display then shows every window
where it was stored. A first start in weston alone stores the default
meters side by side, where the program placed them, not all at one corner.

A Wayland session where no window system can start (its display does not
answer, or Qt's Wayland platform is not installed) and no X server is named
ends the program with status 1 and a message that says what is missing,
not with Qt's abort.

usage: wayland_session.py <path to mirovan>
"""
import os
import plistlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from private_weston import PrivateWeston
from program_session import fail, launched_count, private_environment, wait_for

STORED = [("VUMeter", (100, 420, 320, 154)), ("NumericalMeter", (700, 180, 240, 253)),
          ("LissajousMeter", (900, 400, 337, 360))]


def frame_text(frame):
    return "{{%d, %d}, {%d, %d}}" % frame


def store_layout(configuration):
    os.makedirs(os.path.join(configuration, "Mirovan"), exist_ok=True)
    meters = [{"class": kind, "frame": frame_text(frame)} for kind, frame in STORED]
    with open(os.path.join(configuration, "Mirovan", "Mirovan.plist"), "wb") as f:
        plistlib.dump({"meters": meters}, f, fmt=plistlib.FMT_BINARY)


def stored_frames(configuration):
    with open(os.path.join(configuration, "Mirovan", "Mirovan.plist"), "rb") as f:
        stored = plistlib.load(f)
    return [(meter.get("class"), meter.get("frame")) for meter in stored.get("meters", [])]


def session_environment(environment, session):
    """The home's environment in `session`: the variables it names, and no
    other display."""
    result = {key: value for key, value in environment.items()
              if key not in ("WAYLAND_DISPLAY", "DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM")}
    result.update(session)
    return result


def run_until_launched(program, environment, data, launches, while_running=None):
    """Starts the program, waits until it has launched, runs `while_running`,
    ends it as a session end does and gives what it wrote."""
    with tempfile.TemporaryFile() as output:
        process = subprocess.Popen([program], env=environment, stdout=output, stderr=subprocess.STDOUT)

        def written():
            output.seek(0)
            return output.read().decode(errors="replace")
        try:
            wait_for(lambda: launched_count(data) >= launches or process.poll() is not None, 60,
                     "the program to finish launching")
            if process.poll() is not None:
                fail("the program ended early (status %d):\n%s" % (process.returncode, written()))
            if while_running:
                while_running(process)
            process.send_signal(signal.SIGTERM)
            status = process.wait(timeout=90)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        if status != 0:
            fail("the session end gave exit status %d:\n%s" % (status, written()))
        return written()


def x_tool(environment, *arguments):
    done = subprocess.run(list(arguments), env=environment, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=30)
    return done.stdout.decode()


def x_windows(environment, pid, count):
    """The program's visible windows on its X display, once it shows `count`."""
    windows = []

    def shown():
        windows[:] = x_tool(environment, "/usr/bin/xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()
        return len(windows) >= count
    wait_for(shown, 60, "the program's windows to show on the X display %s" % environment["DISPLAY"])
    return windows


def x_window_geometry(environment, window):
    """(x, y, width, height) of a window on its X display, in X's coordinates."""
    info = x_tool(environment, "/usr/bin/xdotool", "getwindowgeometry", "--shell", window)
    value = dict(line.split("=") for line in info.split())
    return tuple(int(value[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def x_window_frames(environment, pid, count):
    """The stored-form frames (y up) of the program's `count` visible windows."""
    screen_height = int(x_tool(environment, "/usr/bin/xdotool", "getdisplaygeometry").split()[1])
    frames = set()
    for window in x_windows(environment, pid, count):
        x, y, width, height = x_window_geometry(environment, window)
        frames.add((x, screen_height - y - height, width, height))
    return frames


def hide_and_show_title_bars(environment, pid):
    """Hides every title bar with its shortcut, then shows them again, as a
    user does; each time waits for a window's height to follow."""
    window = x_windows(environment, pid, len(STORED))[0]
    for change in (-1, 1):
        before = x_window_geometry(environment, window)[3]
        x_tool(environment, "/usr/bin/xdotool", "key", "--window", window, "ctrl+alt+t")
        wait_for(lambda: (x_window_geometry(environment, window)[3] - before) * change > 0, 30,
                 "the title bars to follow the shortcut")


def check_layout_survives(program):
    with tempfile.TemporaryDirectory() as home:
        environment, configuration, data = private_environment(home)
        store_layout(configuration)
        expected = [(kind, frame_text(frame)) for kind, frame in STORED]
        launches = 0
        for name, xwayland in (("with XWayland", True), ("alone", False)):
            with PrivateWeston(os.path.join(home, "weston-" + str(xwayland)), xwayland) as weston:
                launches += 1
                session = session_environment(environment, weston.environment())
                # Through X11 the user hides and shows the title bars, which
                # moves the windows by their height and back.
                run_until_launched(program, session, data, launches,
                                   (lambda process: hide_and_show_title_bars(session, process.pid)) if xwayland
                                   else None)
            if stored_frames(configuration) != expected:
                fail("a session in weston %s stored %r instead of %r"
                     % (name, stored_frames(configuration), expected))
        # The next start on a plain X display shows the layout.
        x11 = session_environment(environment, {"DISPLAY": os.environ["DISPLAY"]})
        shown = []
        launches += 1
        run_until_launched(program, x11, data, launches,
                           lambda process: shown.extend(x_window_frames(x11, process.pid, len(STORED))))
        if set(shown) != {frame for _, frame in STORED}:
            fail("the next start on X11 showed the windows at %r instead of %r"
                 % (sorted(shown), sorted(frame for _, frame in STORED)))


def check_first_start_places_apart(program):
    with tempfile.TemporaryDirectory() as home:
        environment, configuration, data = private_environment(home)
        with PrivateWeston(os.path.join(home, "weston"), xwayland=False) as weston:
            run_until_launched(program, session_environment(environment, weston.environment()), data, 1)
        texts = [frame for _, frame in stored_frames(configuration)]
        frames = [tuple(int(number) for number in re.findall(r"-?\d+", text or "")) for text in texts]

        def overlap(a, b):
            return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]
        if len(frames) != 7 or any(len(frame) != 4 for frame in frames) or any(
                overlap(a, b) for index, a in enumerate(frames) for b in frames[index + 1:]):
            fail("a first start in weston alone stored the default meters over one another: %r" % texts)


def run_without_window_system(program, environment):
    done = subprocess.run([program], env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=60)
    return done.returncode, done.stdout.decode(errors="replace")


def check_no_window_system(program):
    """No X server named, and a Wayland display that cannot be used."""
    with tempfile.TemporaryDirectory() as home:
        environment, _, _ = private_environment(home)
        # A Wayland display where no compositor listens.
        silent = session_environment(environment, {"WAYLAND_DISPLAY": "wayland-nobody-listens",
                                                   "XDG_SESSION_TYPE": "wayland"})
        cases = [("a display that does not answer", silent, "“wayland-nobody-listens” does not answer")]
        # A running compositor, and Qt's platforms without Wayland's: the
        # program beside a qt.conf that names a plugin folder holding X11's
        # platform alone.
        copy = os.path.join(home, "bin")
        platforms = os.path.join(home, "plugins", "platforms")
        os.makedirs(copy)
        os.makedirs(platforms)
        shutil.copy2(program, copy)
        xcb = subprocess.run(["/usr/bin/qtpaths6", "--plugin-dir"], stdout=subprocess.PIPE, text=True,
                             check=True).stdout.strip()
        os.symlink(os.path.join(xcb, "platforms", "libqxcb.so"), os.path.join(platforms, "libqxcb.so"))
        with open(os.path.join(copy, "qt.conf"), "w", encoding="utf-8") as f:
            f.write("[Paths]\nPlugins=%s\n" % os.path.join(home, "plugins"))
        with PrivateWeston(os.path.join(home, "weston")) as weston:
            without_platform = session_environment(environment, weston.environment())
            for name, session, told in cases + [("no Qt Wayland platform", without_platform, "qt6-wayland")]:
                binary = os.path.join(copy, os.path.basename(program)) if session is without_platform else program
                status, output = run_without_window_system(binary, session)
                ours = [line for line in output.splitlines() if line.startswith("Mirovan: cannot show its windows")]
                if status != 1 or len(ours) != 1 or told not in ours[0] or "no X server" not in ours[0]:
                    fail("with %s the program ended with status %d and said:\n%s" % (name, status, output))


def main():
    program = os.path.abspath(sys.argv[1])
    check_no_window_system(program)
    check_layout_survives(program)
    check_first_start_places_apart(program)
    print("ok")


if __name__ == "__main__":
    main()
