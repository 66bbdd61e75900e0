#!/usr/bin/env python3
"""Runs the mirovan program as a user would, with a private home folder:
first start, then a session end (SIGTERM), then a second start that opens
a set document given on the command line, then a start while a copy runs.

Checks that the first start restores the default meters, that the session
end quits cleanly and stores the meters in their order, and that a set
document named on the command line takes their place (and is what the next
session end stores), and that a start while a copy runs hands its document
to that copy and ends. Exits non-zero with a message on failure.

A settings folder that cannot be written (a file in its place) fails each
save: its cause is logged once, naming the file, through the start, two
changes (the player opened with its shortcut, then its window moved) and
the session end, which ends cleanly; settings
kept behind a link are stored in a file of their own at the session end,
and what the link names stays as it was.

usage: program_session.py <path to mirovan>
"""
import os
import plistlib
import signal
import subprocess
import sys
import tempfile
import time

DEFAULT_SET = ["LevelMeter", "VUMeter", "BBCMeter", "NumericalMeter", "LUMeter", "LissajousMeter", "SpectrographMeter"]


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    fail("timed out waiting for " + what)


def launched_count(data):
    log = os.path.join(data, "Mirovan", "analytics.log")
    if not os.path.exists(log):
        return 0
    with open(log, encoding="utf-8") as f:
        return sum('"Launched"' in line for line in f)


def run_session(program, environment, data, arguments, expected_launches, while_running=None):
    """Runs one session; gives what the program wrote to stdout and stderr."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "output")

        def written():
            with open(path, "rb") as f:
                return f.read().decode(errors="replace")

        with open(path, "ab") as output:
            process = subprocess.Popen([program] + arguments, env=environment, stdout=output,
                                       stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: launched_count(data) >= expected_launches or process.poll() is not None,
                     60, "the program to finish launching")
            if process.poll() is not None:
                fail("the program ended early:\n" + written())
            time.sleep(0.5)  # let the meters run a little
            if while_running:
                while_running(written, process)
            process.send_signal(signal.SIGTERM)
            # A sanitizer build among parallel tests can take long to wind down.
            status = process.wait(timeout=90)
        finally:
            if process.poll() is None:
                process.kill()
        if status != 0:
            fail("session end gave exit status %d:\n%s" % (status, written()))
        return written()


def stored_meter_classes(configuration):
    with open(os.path.join(configuration, "Mirovan", "Mirovan.plist"), "rb") as f:
        stored = plistlib.load(f)
    return [meter.get("class") for meter in stored.get("meters", [])]


def private_environment(home):
    """HOME and the XDG folders in `home`: (environment, configuration folder, data folder)."""
    configuration = os.path.join(home, "config")
    data = os.path.join(home, "data")
    # A runtime folder of its own: Mirovan runs once per user, and a copy
    # started by another test run must not take this one's documents.
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=configuration, XDG_DATA_HOME=data,
                       XDG_MUSIC_DIR=os.path.join(home, "Music"), XDG_RUNTIME_DIR=runtime)
    return environment, configuration, data


SAVE_FAILED = "Saving your settings to"


def xdotool(*arguments):
    """What xdotool printed (on the program's display), or None when it failed."""
    done = subprocess.run(["/usr/bin/xdotool"] + list(arguments), stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=30)
    return done.stdout.decode().split() if done.returncode == 0 else None


def change_settings_as_a_user(process):
    """Opens the player with its shortcut in a meter window, then moves the
    player's window: two changes of the stored settings."""
    meters = xdotool("search", "--onlyvisible", "--pid", str(process.pid))
    if not meters:
        fail("no window of the program to type in")
    xdotool("key", "--window", meters[0], "ctrl+shift+p")
    players = []
    wait_for(lambda: players.extend(xdotool("search", "--onlyvisible", "--pid", str(process.pid),
                                            "--name", "^Player$") or []) or players,
             30, "the player's window to open")
    xdotool("windowmove", players[0], "200", "150")
    wait_for(lambda: "200,150" in " ".join(xdotool("getwindowgeometry", players[0]) or []), 30,
             "the player's window to move")
    time.sleep(0.5)  # the delayed save of the move runs before the session ends


def check_unwritable_settings(program):
    """A file stands where the settings folder belongs: each save fails, and
    its cause is logged once, naming the file, through the start, two
    changes and the session end; the program still ends cleanly without a
    crash log."""
    with tempfile.TemporaryDirectory() as home:
        environment, configuration, data = private_environment(home)
        os.mkdir(configuration)
        open(os.path.join(configuration, "Mirovan"), "w").close()

        def launch_save_failed(written, process):
            # The start stores its lists; that save fails first.
            wait_for(lambda: SAVE_FAILED in written(), 60, "the start's save to fail")
            change_settings_as_a_user(process)

        output = run_session(program, environment, data, [], 1, launch_save_failed)
        failures = [line for line in output.splitlines() if SAVE_FAILED in line]
        settings = os.path.join(configuration, "Mirovan", "Mirovan.plist")
        if len(failures) != 1 or "“%s”" % settings not in failures[0]:
            fail("the failed saves were not logged once, naming the file:\n" + output)
        crash_log = os.path.join(data, "Mirovan", "crash.log")
        if os.path.exists(crash_log):
            fail("the session end crashed:\n" + open(crash_log, encoding="utf-8", errors="replace").read())


def check_settings_behind_a_link(program):
    """The settings file is a link: the session end replaces the link by the
    settings and leaves what it names as it was (or not there at all)."""
    for target_exists in (True, False):
        with tempfile.TemporaryDirectory() as home:
            environment, configuration, data = private_environment(home)
            os.makedirs(os.path.join(configuration, "Mirovan"))
            target = os.path.join(home, "someone else's file")
            theirs = plistlib.dumps({"theirs": True})
            if target_exists:
                with open(target, "wb") as f:
                    f.write(theirs)
            settings = os.path.join(configuration, "Mirovan", "Mirovan.plist")
            os.symlink(target, settings)
            run_session(program, environment, data, [], 1)
            if os.path.islink(settings) or stored_meter_classes(configuration) != DEFAULT_SET:
                fail("the settings were not stored in a file of their own (target there: %s)" % target_exists)
            if target_exists and open(target, "rb").read() != theirs:
                fail("the settings were written through the link")
            if not target_exists and os.path.lexists(target):
                fail("the settings created the file the dangling link named")


def main():
    program = os.path.abspath(sys.argv[1])
    check_unwritable_settings(program)
    check_settings_behind_a_link(program)
    with tempfile.TemporaryDirectory() as home:
        environment, configuration, data = private_environment(home)

        run_session(program, environment, data, [], 1)
        if stored_meter_classes(configuration) != DEFAULT_SET:
            fail("first session stored %r" % stored_meter_classes(configuration))

        document = os.path.join(home, "two.2.set")
        with open(document, "wb") as f:
            plistlib.dump({"version": 1, "meters": [{"class": "NumericalMeter"}, {"class": "VUMeter"}]},
                          f, fmt=plistlib.FMT_BINARY)
        run_session(program, environment, data, [document], 2)
        if stored_meter_classes(configuration) != ["NumericalMeter", "VUMeter"]:
            fail("a session opened with a set stored %r" % stored_meter_classes(configuration))

        # A second start hands its set to the running copy and ends.
        other = os.path.join(home, "other.2.set")
        with open(other, "wb") as f:
            plistlib.dump({"version": 1, "meters": [{"class": "BBCMeter"}]}, f, fmt=plistlib.FMT_BINARY)

        def second_start(*_):
            second = subprocess.run([program, other], env=environment, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, timeout=30)
            if second.returncode != 0 or launched_count(data) != 3:
                fail("a second start did not hand over (status %d):\n%s"
                     % (second.returncode, second.stdout.decode(errors="replace")))
            # The second start ends once the running copy has opened the set.
        run_session(program, environment, data, [], 3, second_start)
        if stored_meter_classes(configuration) != ["BBCMeter"]:
            fail("the running copy did not open the handed-over set: %r" % stored_meter_classes(configuration))
    print("ok")


if __name__ == "__main__":
    main()
