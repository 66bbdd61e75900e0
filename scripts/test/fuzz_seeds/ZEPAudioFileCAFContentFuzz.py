#!/usr/bin/env python3
"""Seeds for the CAF reader fuzzer: small CAF files built with struct: 16-bit
big-endian and float little-endian linear PCM, µ-law, a 5.1 file whose
channel layout chunk names its speakers one by one, and one file with
every label and metadata chunk the reader knows (instrument, markers,
regions, string table, information, loop information and slices).

    ZEPAudioFileCAFContentFuzz.py FOLDER
"""
import os
import struct
import sys
import uuid

LOOP_INFORMATION = uuid.UUID("29819273-b5bf-4aef-b78d-62d1ef90bb2c").bytes
SLICES = uuid.UUID("0352811b-9d5d-42e1-882d-6af61a6b330c").bytes


def chunk(kind, data):
    return kind + struct.pack(">q", len(data)) + data


def uuid_chunk(identifier, data):
    return b"uuid" + struct.pack(">q", len(data) + 16) + identifier + data


def desc(rate, fmt, flags, bytes_per_packet, channels, bits):
    return chunk(b"desc", struct.pack(">d4sIIIII", rate, fmt, flags, bytes_per_packet, 1, channels, bits))


def marker(kind, position, identifier):
    return struct.pack(">4sdIIII", kind, position, identifier, 0xFFFFFFFF, 0xFFFFFFFF, 0)


def pairs(items):
    return struct.pack(">I", len(items)) + b"".join(k + b"\0" + v + b"\0" for k, v in items)


def caf(*chunks):
    return b"caff" + struct.pack(">HH", 1, 0) + b"".join(chunks)


def main():
    folder = sys.argv[1]
    samples = bytes((index * 37) & 0xFF for index in range(96))
    labelled = caf(
        desc(8000.0, b"lpcm", 0, 4, 2, 16),
        chunk(b"data", b"\0\0\0\0" + samples),
        chunk(b"inst", struct.pack(">fBBBBfIIII", 60.25, 10, 100, 1, 127, -3.0, 0, 0, 0, 0)),
        chunk(b"mark", struct.pack(">II", 0, 2) + marker(b"\0\0\0\0", 4.0, 1) + marker(b"\0\0\0\0", 9.0, 2)),
        chunk(b"regn", struct.pack(">II", 0, 2)
              + struct.pack(">III", 3, 0, 2) + marker(b"rbeg", 2.0, 4) + marker(b"rend", 8.0, 5)
              + struct.pack(">III", 6, 7, 3) + marker(b"slbg", 1.0, 7) + marker(b"slen", 5.0, 8)
              + marker(b"\0\0\0\0", 3.0, 9)),
        chunk(b"strg", struct.pack(">IIqIq", 2, 1, 0, 3, 2) + b"A\0BC\0"),
        chunk(b"info", pairs([(b"title", b"Seed"), (b"artist", b"Fuzz")])),
        uuid_chunk(LOOP_INFORMATION, pairs([(b"time signature", b"6/8"), (b"category", b"Bass")])),
        uuid_chunk(SLICES, struct.pack(">HHHIHq", 0, 0, 1, 50, 16, 2) + struct.pack(">HHqHHq", 1, 0, 3, 1, 0, 9)),
    )
    seeds = {
        "pcm16": caf(desc(44100.0, b"lpcm", 0, 4, 2, 16), chunk(b"free", b"\0" * 5),
                     chunk(b"data", b"\0\0\0\0" + samples)),
        "float-le": caf(desc(48000.0, b"lpcm", 3, 4, 1, 32), chunk(b"data", b"\0\0\0\0" + samples)),
        "ulaw-open-size": caf(desc(8000.0, b"ulaw", 0, 1, 1, 8),
                              b"data" + b"\xff" * 8 + b"\0\0\0\0" + samples),
        "five-one": caf(desc(48000.0, b"lpcm", 0, 12, 6, 16), chunk(b"data", b"\0\0\0\0" + samples),
                        chunk(b"chan", struct.pack(">III", 0, 0, 6)
                              + b"".join(struct.pack(">IIfff", label, 0, 0, 0, 0) for label in (3, 1, 2, 5, 6, 4)))),
        "labelled": labelled,
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
