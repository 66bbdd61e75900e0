#!/usr/bin/env python3
"""Seeds for the DDP image reader fuzzer: folders laid out field by field
from the DDP 2.00 layout (identifier, map packets, PQ descriptor entries
with tracks, indexes, ISRC and a catalogue number, CD-TEXT packs with
their CRC) and an image of a few CD frames of a stereo sine, each as the
entry takes it: every file as a 4-byte big-endian length and its bytes,
in the order DDPID, DDPMS, PQ_DESCR, CDTEXT.BIN, IMAGE.DAT.

    ZEPAudioFileDDPContentFuzz.py FOLDER
"""
import math
import os
import struct
import sys

CD_FRAME = 2352


def text(value, width):
    return value.ljust(width, b" ")[:width]


def identifier(upc, master):
    return b"DDP 2.00" + text(upc, 13) + b" " * 17 + text(master, 48) + b" CD     " + b" " * 34


def packet(kind, length, descriptor, name, pregap=b" 150"):
    data = kind == b"D0"
    return (b"VVVM" + kind + b" " * 8 + str(length).rjust(8).encode() + (b"     150" if data else b" " * 8)
            + text(descriptor, 8) + (b"DA00" if data else b" " * 4) + (pregap if data else b"    ") + b"    "
            + b" " * 9 + b" " * 12 + b"017" + text(name, 17) + b" " * 37)


def entry(track, index, time, isrc=b"", flag=b"1", label=b""):
    return (b"VVVS" + track + index + b"00" + time + b"0" + flag + b"  " + text(isrc, 12) + b" " * 13
            + text(label, 19))


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021 if crc & 0x8000 else crc << 1) & 0xFFFF
    return crc ^ 0xFFFF


def cd_text(titles):
    packs = b""
    stream = b"".join(title + b"\0" for title in titles)
    for sequence, start in enumerate(range(0, len(stream), 12)):
        track = stream[:start].count(b"\0")
        body = bytes([0x80, track, sequence, 0]) + stream[start:start + 12].ljust(12, b"\0")
        packs += body + struct.pack(">H", crc16(body))
    return packs


def image(cd_frames):
    samples = (int(8000 * math.sin(2 * math.pi * 441 * n / 44100)) for n in range(cd_frames * CD_FRAME // 4))
    return b"".join(struct.pack("<hh", value, -value) for value in samples)


def folder(frames, descriptor, cdtext=b""):
    files = [identifier(b"0123456789012", b"MASTER-7"),
             packet(b"D0", frames, b"", b"image.dat") + packet(b"S0", len(descriptor), b"PQ DESCR", b"PQ_DESCR")
             + (packet(b"S0", len(cdtext), b"CDTEXT", b"CDTEXT.BIN") if cdtext else b""),
             descriptor, cdtext, image(frames)]
    return b"".join(struct.pack(">I", len(file)) + file for file in files)


def main():
    folder_path = sys.argv[1]
    tracks = (entry(b"00", b"00", b"000000", b"GBAAA0000001") + entry(b"01", b"00", b"000000", b"USABC2600001")
              + entry(b"01", b"01", b"000002", label=b"first") + entry(b"01", b"02", b"000004")
              + entry(b"02", b"00", b"000006") + entry(b"02", b"01", b"000008", flag=b"S")
              + entry(b"AA", b"01", b"000010"))
    seeds = {
        "ddp-tracks": folder(12, tracks),
        "ddp-cdtext": folder(12, tracks, cd_text([b"Album", b"One", b"Two"])),
        "ddp-one-track": folder(4, entry(b"01", b"01", b"000000") + entry(b"AA", b"01", b"000004")),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder_path, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
