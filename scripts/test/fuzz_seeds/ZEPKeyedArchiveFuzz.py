#!/usr/bin/env python3
"""Seeds for the keyed archive fuzzer: the archives plist_tool.py lays out
with Python's plistlib (every kind of object the reader knows, binary and
XML) and a plain property list that is no archive.

    ZEPKeyedArchiveFuzz.py FOLDER
"""
import os
import subprocess
import sys

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plist_tool.py")


def main():
    folder = sys.argv[1]
    for fmt in ("binary", "xml"):
        subprocess.run([sys.executable, TOOL, "make-archive", os.path.join(folder, "archive-" + fmt), fmt], check=True)
    subprocess.run([sys.executable, TOOL, "every-type", os.path.join(folder, "plain"), "binary"], check=True)


if __name__ == "__main__":
    main()
