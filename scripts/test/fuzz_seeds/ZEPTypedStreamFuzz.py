#!/usr/bin/env python3
"""Seeds for the non-keyed archive fuzzer: archives typedstream_tool.py
writes from the format's published layout (a value of every kind, index
sets in both byte orders and both layouts, nested objects).

    ZEPTypedStreamFuzz.py FOLDER
"""
import os
import subprocess
import sys

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "typedstream_tool.py")

ARCHIVES = {
    "sample-little": ["sample", "little"],
    "sample-big": ["sample", "big"],
    "index-set-groups": ["index-set", "little", "groups", "0:3", "10:2"],
    "index-set-structs": ["index-set", "big", "structs", "5:1", "7:9"],
    "mutable-index-set": ["mutable-index-set", "little", "1:1", "4:4"],
    "nested": ["nested", "4"],
}


def main():
    folder = sys.argv[1]
    for name, arguments in ARCHIVES.items():
        written = subprocess.run([sys.executable, TOOL, *arguments], check=True, capture_output=True, text=True)
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(bytes.fromhex(written.stdout.strip()))


if __name__ == "__main__":
    main()
