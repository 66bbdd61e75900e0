#!/usr/bin/env python3
"""Seeds for the second start's message fuzzer: messages as a second start
sends them (the body's length, then each document's length and UTF-8 path,
lengths 4 bytes big-endian), packed with struct: none, one and several
documents, one with a path beyond ASCII.

    SingleInstanceMessageFuzz.py FOLDER
"""
import os
import struct
import sys


def message(paths):
    body = b"".join(struct.pack(">I", len(path.encode())) + path.encode() for path in paths)
    return struct.pack(">I", len(body)) + body


def main():
    folder = sys.argv[1]
    seeds = {
        "none": message([]),
        "one": message(["/home/user/Sets/Mastering.2.set"]),
        "several": message(["/tmp/a.2.set", "/home/user/caf\u00e9 \u266b.1.set", "/media/disk/Live.2.set"]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
