#!/usr/bin/env python3
"""Runs the mirovan program as a user would, with a private home folder:
first start, then a session end (SIGTERM), then a second start that opens
a set document given on the command line, then a start while a copy runs.

Checks that the first start restores the default meters, that the session
end quits cleanly and stores the meters in their order, and that a set
document named on the command line takes their place (and is what the next
session end stores), and that a start while a copy runs hands its document
to that copy and ends. Exits non-zero with a message on failure.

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
    process = subprocess.Popen([program] + arguments, env=environment,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        wait_for(lambda: launched_count(data) >= expected_launches or process.poll() is not None,
                 60, "the program to finish launching")
        if process.poll() is not None:
            fail("the program ended early:\n" + process.stdout.read().decode(errors="replace"))
        time.sleep(0.5)  # let the meters run a little
        if while_running:
            while_running()
        process.send_signal(signal.SIGTERM)
        # A sanitizer build among parallel tests can take long to wind down.
        status = process.wait(timeout=90)
    finally:
        if process.poll() is None:
            process.kill()
    if status != 0:
        fail("session end gave exit status %d:\n%s" % (status, process.stdout.read().decode(errors="replace")))


def stored_meter_classes(configuration):
    with open(os.path.join(configuration, "Mirovan", "Mirovan.plist"), "rb") as f:
        stored = plistlib.load(f)
    return [meter.get("class") for meter in stored.get("meters", [])]


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as home:
        configuration = os.path.join(home, "config")
        data = os.path.join(home, "data")
        # A runtime folder of its own: Mirovan runs once per user, and a copy
        # started by another test run must not take this one's documents.
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=configuration, XDG_DATA_HOME=data,
                           XDG_MUSIC_DIR=os.path.join(home, "Music"), XDG_RUNTIME_DIR=runtime)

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

        def second_start():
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
