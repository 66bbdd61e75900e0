#!/usr/bin/env python3
"""Seeds for the APEv2 tag reader fuzzer: tags written by mutagen after a
few bytes of "audio", with text items (title, track, a key in mixed case),
a binary item, and a title whose bytes are not UTF-8 (as taggers that
write the system's own character set leave them: mutagen writes only
UTF-8, so its placeholder of the same length is overwritten).

    ZEPAPETagFuzz.py FOLDER
"""
import os
import sys

from mutagen.apev2 import APEv2, APEValue, BINARY

NOT_UTF8_TITLE = b"\xff" * 96


def write(path, title, binary):
    with open(path, "wb") as audio:
        audio.write(bytes(range(64)))
    tag = APEv2()
    tag["Title"] = title
    tag["TRACK"] = "3"
    tag["Artist"] = "Artist"
    if binary:
        tag["Cover Art (Front)"] = APEValue(b"cover.jpg\x00\xff\xd8\xff", BINARY)
    tag.save(path)


def main():
    folder = sys.argv[1]
    for name, binary in (("text", False), ("binary", True)):
        write(os.path.join(folder, name), "Titel \u00e4", binary)
    path = os.path.join(folder, "not-utf8")
    placeholder = b"?" * len(NOT_UTF8_TITLE)
    write(path, placeholder.decode("ascii"), False)
    with open(path, "rb") as tagged:
        data = tagged.read()
    assert data.count(placeholder) == 1
    with open(path, "wb") as tagged:
        tagged.write(data.replace(placeholder, NOT_UTF8_TITLE))


if __name__ == "__main__":
    main()
