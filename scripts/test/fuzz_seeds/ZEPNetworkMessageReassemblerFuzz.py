#!/usr/bin/env python3
"""Seeds for the message reassembler fuzzer: a byte choosing the maximum
length, a byte choosing how the stream is cut, then frames of a 4-byte
big-endian length and the payload, built with struct.

    ZEPNetworkMessageReassemblerFuzz.py FOLDER
"""
import os
import struct
import sys


def frames(*payloads):
    return b"".join(struct.pack(">I", len(payload)) + payload for payload in payloads)


def main():
    folder = sys.argv[1]
    seeds = {
        "three-messages": bytes([0x10, 7]) + frames(b"hello", b"", b"\x00" * 40),
        "empty-messages": bytes([0x01, 1]) + frames(b"", b"", b""),
        "too-long": bytes([0x01, 3]) + frames(b"x" * 17),
        "every-length": bytes([0xFF, 5]) + struct.pack(">I", 0xFFFFFFFF) + b"abc",
        "partial": bytes([0x40, 11]) + frames(b"0123456789")[:9],
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, "seed-" + name), "wb") as file:
            file.write(data)


if __name__ == "__main__":
    main()
