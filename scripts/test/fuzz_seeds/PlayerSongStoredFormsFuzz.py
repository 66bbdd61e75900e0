#!/usr/bin/env python3
"""Seeds for the player's stored forms fuzzer, written by Python's
plistlib: a bookmark of a file that exists (this script, with its path,
size and time of change), drag payloads of a few rows, and stored window
corners.

    PlayerSongStoredFormsFuzz.py FOLDER
"""
import datetime
import os
import plistlib
import sys


def main():
    folder = sys.argv[1]
    script = os.path.abspath(__file__)
    changed = datetime.datetime.fromtimestamp(os.path.getmtime(script), datetime.timezone.utc).replace(tzinfo=None)
    seeds = {
        "bookmark": plistlib.dumps({"path": script, "size": os.path.getsize(script), "modified": changed},
                                   fmt=plistlib.FMT_BINARY),
        "rows": plistlib.dumps({"indexes": [0, 2, 5]}, fmt=plistlib.FMT_BINARY),
        "row": plistlib.dumps({"indexes": [1]}, fmt=plistlib.FMT_BINARY),
        "corner": b"{120, 640.5}",
        "corner-negative": b"{ -4 , 1080 }",
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
