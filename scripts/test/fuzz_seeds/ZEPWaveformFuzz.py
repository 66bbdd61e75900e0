#!/usr/bin/env python3
"""Seeds for the waveform table fuzzer: for each of the first twelve class
indexes (the entry takes the first byte modulo the number of classes), a
table of a decaying sine's overview as 32-bit floats, and one of 16-bit
values, as the overview files hold them.

    ZEPWaveformFuzz.py FOLDER
"""
import math
import os
import struct
import sys


def main():
    folder = sys.argv[1]
    values = [math.exp(-n / 40) * math.sin(n / 3) for n in range(128)]
    floats = b"".join(struct.pack("<ff", abs(v), -abs(v)) for v in values)
    shorts = b"".join(struct.pack("<hh", int(abs(v) * 32767), -int(abs(v) * 32767)) for v in values)
    for index in range(12):
        for name, table in (("floats", floats), ("shorts", shorts)):
            with open(os.path.join(folder, "class%d-%s" % (index, name)), "wb") as seed:
                seed.write(bytes([index]) + table)


if __name__ == "__main__":
    main()
