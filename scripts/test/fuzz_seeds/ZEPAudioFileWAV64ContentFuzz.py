#!/usr/bin/env python3
"""Seeds for the Wave64 reader fuzzer: a small 16-bit stereo file, and one
with markers (UTF-16 names), sampler loops, tempo, slices, a summary list
and a broadcast extension, laid out by hand after the published GUIDs, and
the small file cut short in its audio data, whose chunk runs past the end.

    ZEPAudioFileWAV64ContentFuzz.py FOLDER
"""
import os
import struct
import sys

TAIL = bytes.fromhex("f3acd3118cd100c04f8edb8a")
RIFF = bytes.fromhex("726966662e91cf11a5d628db04c10000")
MARKERS = bytes.fromhex("5662f7ab2d39d21186c700c04f8edb8a")
SAMPLER = bytes.fromhex("982aa2079af2a44fb7b557c9d371db38")
SUMMARY = bytes.fromhex("bc945f925a52d21186dc00c04f8edb8a")
TEMPO = bytes.fromhex("5287535c45e3784f83b8551935b4c6f7")
SLICES = bytes.fromhex("5ce04b6acb08ee40af324e53bb5eba5d")


def chunk(guid, body):
    return guid + struct.pack("<Q", len(body) + 24) + body + b"\x00" * ((8 - len(body) % 8) % 8)


def w64(*chunks):
    body = b"".join(chunks)
    return RIFF + struct.pack("<Q", len(body) + 40) + b"wave" + TAIL + body


def utf16(text):
    return text.encode("utf-16-le") + b"\x00\x00"


def main():
    folder = sys.argv[1]
    fmt = chunk(b"fmt " + TAIL, struct.pack("<HHIIHH", 1, 2, 8000, 32000, 4, 16))
    data = chunk(b"data" + TAIL, bytes((index * 7) & 0xFF for index in range(160)))
    name = utf16("one")
    markers = struct.pack("<I", 2) + struct.pack("<IIqqII", 2, 0, 3, -1, len(name), 0) + name + \
        struct.pack("<IIqqII", 3, 0, 5, 10, 2, 0) + utf16("")
    sampler = struct.pack("<9I", 0, 0, 125000, 60, 0, 0, 0, 1, 0) + struct.pack("<6I", 1, 0, 2, 20, 0, 0)
    tempo = struct.pack("<IHhIIHHf", 2, 54, -32768, 0, 8, 4, 4, 120.0)
    slices = struct.pack("<7I", 28, 1, 65, 5, 1, 0, 0) + struct.pack("<8I", 2, 0, 9, 0, 9, 0, 0, 0)
    title = utf16("title")
    summary = struct.pack("<I", 1) + b"INAM" + struct.pack("<I", len(title)) + title
    bext = b"desc".ljust(256, b"\x00") + b"\x00" * 64 + b"2024-01-0203:04:05" + struct.pack("<qH", 8000, 0) + \
        b"\x00" * 254 + b"A=PCM\r\n"
    seeds = {
        "plain": w64(fmt, data),
        "cut-short": w64(fmt, data)[:-61],
        "labels": w64(fmt, chunk(MARKERS, markers), chunk(SAMPLER, sampler), chunk(SUMMARY, summary),
                      chunk(b"bext" + TAIL, bext), data, chunk(TEMPO, tempo), chunk(SLICES, slices)),
    }
    for seed_name, seed_data in seeds.items():
        with open(os.path.join(folder, seed_name), "wb") as seed:
            seed.write(seed_data)


if __name__ == "__main__":
    main()
