#!/usr/bin/env python3
"""Seeds for the Sound Designer I reader fuzzer: files laid out with
struct from the format's header (1,336 bytes: data size, ten markers, two
loops, rate and sample size), 8-bit and 16-bit, with markers and loops,
their samples a sine.

    ZEPAudioFileSFILContentFuzz.py FOLDER
"""
import math
import os
import struct
import sys


def header(rate, bits, data_size, markers, loops, loop_types):
    made = bytearray(1336)
    struct.pack_into(">hh", made, 0, 1336, 32)
    struct.pack_into(">i", made, 184, data_size)
    for index in range(10):
        entry = 348 + 40 * index
        if index >= len(markers):
            made[entry] = 1  # unused
            continue
        used, position, name = markers[index]
        made[entry] = used
        struct.pack_into(">iB", made, entry + 2, position, len(name))
        made[entry + 7:entry + 7 + len(name)] = name
    struct.pack_into(">ii", made, 752, loops[0], loops[1])
    struct.pack_into(">i", made, 1020, rate)
    struct.pack_into(">h", made, 1028, bits)
    struct.pack_into(">iiBB", made, 1324, loops[2], loops[3], *loop_types)
    return bytes(made)


def samples(frames, bits):
    values = [math.sin(2 * math.pi * 440 * n / 8000) for n in range(frames)]
    if bits == 8:
        return bytes(int(v * 100) & 0xFF for v in values)
    return b"".join(struct.pack(">h", int(v * 20000)) for v in values)


def main():
    folder = sys.argv[1]
    markers = [(0, 400, b"One"), (1, 200, b"Unused"), (0, 0, b"x" * 30)]
    seeds = {
        "sd1-8bit": header(8000, 8, 800, markers, (0, 400, 100, 300), (1, 2)) + samples(800, 8),
        "sd1-16bit": header(8000, 16, 1600, markers[:1], (-1, -1, 0, 800), (1, 1)) + samples(800, 16),
        "sd1-plain": header(22050, 16, 200, [], (-1, -1, -1, -1), (1, 1)) + samples(100, 16),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
