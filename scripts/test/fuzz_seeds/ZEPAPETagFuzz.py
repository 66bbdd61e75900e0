#!/usr/bin/env python3
"""Seeds for the APEv2 tag reader fuzzer: tags written by mutagen after a
few bytes of "audio", with text items (title, track, a key in mixed case)
and a binary item.

    ZEPAPETagFuzz.py FOLDER
"""
import os
import sys

from mutagen.apev2 import APEv2, APEValue, BINARY


def main():
    folder = sys.argv[1]
    for name, binary in (("text", False), ("binary", True)):
        path = os.path.join(folder, name)
        with open(path, "wb") as audio:
            audio.write(bytes(range(64)))
        tag = APEv2()
        tag["Title"] = "Titel \u00e4"
        tag["TRACK"] = "3"
        tag["Artist"] = "Artist"
        if binary:
            tag["Cover Art (Front)"] = APEValue(b"cover.jpg\x00\xff\xd8\xff", BINARY)
        tag.save(path)


if __name__ == "__main__":
    main()
