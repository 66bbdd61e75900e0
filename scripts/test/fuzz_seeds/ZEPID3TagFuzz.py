#!/usr/bin/env python3
"""Seeds for the ID3v2 tag reader fuzzer: tags written by mutagen in
versions 2.3 and 2.4 (Latin-1, UTF-16 and UTF-8 texts, a comment, a genre
number, a PNG picture) and a version 2.2 tag with a picture.

    ZEPID3TagFuzz.py FOLDER
"""
import io
import os
import sys

from mutagen.id3 import APIC, COMM, ID3, TALB, TCON, TIT2, TPE1, TRCK


def tag(version, encoding):
    frames = ID3()
    frames.add(TIT2(encoding=encoding, text="Titel \u00e4"))
    frames.add(TPE1(encoding=0, text="Artist"))
    frames.add(TALB(encoding=encoding, text="Album"))
    frames.add(TRCK(encoding=0, text="3/12"))
    frames.add(TCON(encoding=0, text="(17)"))
    frames.add(COMM(encoding=encoding, lang="eng", desc="d", text="Comment"))
    frames.add(APIC(encoding=encoding, mime="image/png", type=3, desc="cover", data=b"\x89PNG\r\n\x1a\n" + bytes(20)))
    out = io.BytesIO()
    frames.save(out, v2_version=version, padding=lambda info: 16)
    return out.getvalue()


def main():
    folder = sys.argv[1]
    seeds = {"v23-utf16": tag(3, 1), "v24-utf8": tag(4, 3), "v24-latin1": tag(4, 0)}
    v22 = b"TT2" + (7).to_bytes(3, "big") + b"\x00Title\x00" + b"PIC" + (13).to_bytes(3, "big") + \
        b"\x00PNG\x03d\x00\x89PNG\r\n"
    seeds["v22"] = b"ID3\x02\x00\x00" + bytes([0, 0, 0, len(v22)]) + v22
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
