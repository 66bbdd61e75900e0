#!/usr/bin/env python3
"""Checks what the run command (scripts/mirovan.sh run) tells the user
after the build: with no display it starts the program on a virtual one
and says which, and how to stop it; installing the desktop entry and the
`mirovan` command says so in one line. The script's functions are run
from the script itself (sourced, it only defines them), with a stand-in
program and a private install prefix. Exits non-zero with a message on
failure.

usage: run_command_tests.py
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def run_functions(commands, environment):
    return subprocess.run(["bash", "-c", "source scripts/mirovan.sh && " + commands], cwd=HERE,
                          env=environment, capture_output=True, text=True, timeout=120)


def without_display():
    environment = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"):
        environment.pop(name, None)
    return environment


def check_virtual_display_is_told():
    result = run_functions("on_a_display bash -c 'echo \"the program is on $DISPLAY\"'", without_display())
    if result.returncode != 0:
        fail("the program on the virtual display failed:\n" + result.stdout + result.stderr)
    lines = result.stdout.splitlines()
    told = re.fullmatch(r"Mirovan runs on the virtual display (:\d+) \(.*\); press Ctrl\+C to stop it\.",
                        lines[0] if lines else "")
    if not told:
        fail("no line telling the virtual display before the program's output:\n" + result.stdout)
    if lines[1:] != ["the program is on " + told.group(1)]:
        fail("the display told is not the program's:\n" + result.stdout)


def check_display_of_the_user_is_not_told():
    environment = without_display()
    environment["DISPLAY"] = ":4242"
    result = run_functions("on_a_display bash -c 'echo \"the program is on $DISPLAY\"'", environment)
    if result.stdout.splitlines() != ["the program is on :4242"]:
        fail("on the user's display the program runs there, untold:\n" + result.stdout + result.stderr)


def check_installing_is_told():
    with tempfile.TemporaryDirectory() as prefix:
        environment = without_display()
        environment["MIROVAN_BUILD_DIR"] = os.path.join(prefix, "build")
        result = run_functions("install_desktop_entry " + prefix, environment)
        if result.returncode != 0:
            fail("installing failed:\n" + result.stdout + result.stderr)
        told = [line for line in result.stdout.splitlines() if line.startswith("Installed ")]
        if len(told) != 1 or os.path.join(prefix, "bin", "mirovan") not in told[0] \
                or "desktop entry" not in told[0]:
            fail("installing is not told in one line naming the command and the desktop entry:\n"
                 + result.stdout)
        for path in ("bin/mirovan", "share/applications/mirovan.desktop", "share/mime/packages/mirovan.xml"):
            if not os.path.lexists(os.path.join(prefix, path)):
                fail("not installed: " + path)


def main():
    check_virtual_display_is_told()
    check_display_of_the_user_is_not_told()
    check_installing_is_told()
    print("run command: all checks passed")


if __name__ == "__main__":
    main()
