#!/usr/bin/env python3
"""Seeds for the AIFF reader fuzzer: small AIFF and AIFC files written by
Python's aifc module (plain, little-endian "sowt" and mu-law), and one with
the chunks the reader turns into labels and metadata (MARK, APPL/nvRG,
INST, regn, basc, trns, cate, coll, NAME, COMT) added after it, and a file
cut short in its sound data, whose chunk runs past the end.

    ZEPAudioFileAIFFContentFuzz.py FOLDER
"""
import io
import os
import struct
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import aifc


def written(frames, compression=None):
    out = io.BytesIO()
    writer = aifc.open(out, "wb")
    writer.setnchannels(2)
    writer.setsampwidth(2)
    writer.setframerate(8000)
    if compression:
        writer.aifc()
        writer.setcomptype(compression, b"")
    writer.writeframes(bytes((index * 7) & 0xFF for index in range(frames * 4)))
    writer._file = None  # aifc closes the stream it was given; keep it readable
    out.seek(0)
    return out.getvalue()


def chunk(code, data):
    return code + struct.pack(">I", len(data)) + data + (b"\x00" if len(data) % 2 else b"")


def with_chunks(aiff, *chunks):
    body = aiff[8:] + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


def marker(identifier, position, name):
    record = struct.pack(">HIB", identifier, position, len(name)) + name
    return record + (b"\x00" if (1 + len(name)) % 2 else b"")


def main():
    folder = sys.argv[1]
    plain = written(40)
    marks = struct.pack(">H", 4) + marker(1, 2, b"a") + marker(2, 9, b"bc") + marker(3, 12, b"") + marker(4, 20, b"d")
    regions = b"nvRG" + struct.pack(">HH", 1, 1) + b"\x01r" + struct.pack(">HH", 1, 2) + b"\x00" * 8
    inst = struct.pack(">bbbbbbh", 60, -3, 0, 127, 1, 127, -6) + struct.pack(">6H", 1, 3, 4, 0, 0, 0)
    regn = struct.pack(">Q", 1) + b"\x00" * 12 + struct.pack(">QQ", 1, 10) + b"\x00" * 24 + b"\x04name" + b"\x00" * 23
    basc = struct.pack(">IIhhhhh", 1, 8, 61, 2, 3, 4, 1) + b"\x00" * 66
    trns = struct.pack(">hhhh", 1, 50, 16, 0) + b"\x00" * 64 + struct.pack(">I", 2) + (
        struct.pack(">hhI", 1, 0, 5) + b"\x00" * 16) * 2
    cate = struct.pack(">I", 1) + b"Bass".ljust(50, b"\x00") + b"Synth".ljust(50, b"\x00") + \
        b"Pop".ljust(50, b"\x00") + b"\x00" * 66 + struct.pack(">H", 1) + b"Dark".ljust(50, b"\x00")
    coll = struct.pack(">I", 1) + b"Set".ljust(50, b"\x00") + b"Theme".ljust(50, b"\x00")
    comt = struct.pack(">HIHH", 1, 0, 0, 4) + b"note"
    seeds = {
        "aiff": plain,
        "aifc-sowt": written(20, b"sowt"),
        "aifc-ulaw": written(20, b"ULAW"),
        "cut-short": plain[:len(plain) - 61],
        "labels": with_chunks(plain, chunk(b"MARK", marks), chunk(b"APPL", regions), chunk(b"INST", inst),
                              chunk(b"regn", regn), chunk(b"basc", basc), chunk(b"trns", trns),
                              chunk(b"cate", cate), chunk(b"coll", coll), chunk(b"NAME", b"title"),
                              chunk(b"COMT", comt)),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
