#!/usr/bin/env python3
"""Seeds for the property-list fuzzer: a value of every type written by
Python's plistlib (binary and XML, through plist_tool.py), a keyed archive,
the older text form, and settings with one value that expands past the
readers' limit (a list shared by reference, 22 levels deep) beside one
that fits, which an entry-by-entry reading leaves out alone.

    ZEPPropertyListFuzz.py FOLDER
"""
import os
import plistlib
import subprocess
import sys

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plist_tool.py")

TEXT = b'{ name = "Take 1"; rate = 48000; list = (1, "two", <0f bd 77>); nested = { deeper = yes; }; }\n'


def main():
    folder = sys.argv[1]
    for fmt in ("binary", "xml"):
        subprocess.run([sys.executable, TOOL, "every-type", os.path.join(folder, "types-" + fmt), fmt], check=True)
    subprocess.run([sys.executable, TOOL, "make-archive", os.path.join(folder, "archive"), "binary"], check=True)
    with open(os.path.join(folder, "text"), "wb") as seed:
        seed.write(TEXT)
    shared = []
    for _ in range(22):
        shared = [shared, shared]  # plistlib writes a shared list once
    with open(os.path.join(folder, "oversized-settings"), "wb") as seed:
        seed.write(plistlib.dumps({"Big": shared, "Name": "kept", "Rate": 30}, fmt=plistlib.FMT_BINARY))


if __name__ == "__main__":
    main()
