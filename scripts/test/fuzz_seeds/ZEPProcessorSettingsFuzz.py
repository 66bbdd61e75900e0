#!/usr/bin/env python3
"""Seeds for the processor settings fuzzer: for each of its five
processors (the first byte), settings of ordinary values: small counts,
frequencies, gains in decibels, times, fractions, flags and short names,
as 32-bit floats the entry takes one after the other.

    ZEPProcessorSettingsFuzz.py FOLDER
"""
import os
import struct
import sys

VALUES = [2.0, 1000.0, -6.0, 0.5, 1.0, 0.01, 4.0, 440.0, 0.25, 3.0, 12.0, 20000.0, -24.0, 0.1, 8.0, 100.0]


def main():
    folder = sys.argv[1]
    for kind in range(5):
        for variant in range(2):
            values = VALUES[variant:] + VALUES[:variant]
            body = b"".join(struct.pack("<f", value) for value in values * 4)
            with open(os.path.join(folder, "kind%d-%d" % (kind, variant)), "wb") as seed:
                seed.write(bytes([kind]) + body)


if __name__ == "__main__":
    main()
