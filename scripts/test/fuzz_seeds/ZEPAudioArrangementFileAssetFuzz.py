#!/usr/bin/env python3
"""Seeds for the headerless sample file fuzzer: a layout byte, a byte-order
byte, a start frame (16 bits), a length in frames, then samples.

    ZEPAudioArrangementFileAssetFuzz.py FOLDER
"""
import os
import struct
import sys

folder = sys.argv[1]
samples = [i * 0.05 - 0.5 for i in range(20)]
seeds = {
    "int16-little": bytes([16, 0]) + struct.pack("<hB", -5, 30) + b"".join(
        struct.pack("<h", int(s * 32767)) for s in samples),
    "int24-big": bytes([24, 1]) + struct.pack("<hB", 3, 10) + b"".join(
        int(s * 8388607).to_bytes(3, "big", signed=True) for s in samples),
    "float64-big": bytes([0x80 | 64, 1]) + struct.pack("<hB", 0, 64) + b"".join(
        struct.pack(">d", s) for s in samples),
}
for name, data in seeds.items():
    with open(os.path.join(folder, name + ".raw"), "wb") as out:
        out.write(data)
