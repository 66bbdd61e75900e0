#!/usr/bin/env python3
"""Seeds for the resource-fork fuzzer: a fork with two types, named and
unnamed resources, bare and wrapped in an AppleDouble header.

    ZEPResourceForkFuzz.py FOLDER
"""
import os
import struct
import sys


def fork():
    datas = [b"2", b"48000.000000", b"1", b"\x00\x01\x02"]
    data = b"".join(struct.pack(">I", len(item)) + item for item in datas)
    offsets = []
    position = 0
    for item in datas:
        offsets.append(position)
        position += 4 + len(item)
    names = b"\x04size\x04rate"
    # two types: 'STR ' with three resources, 'sdML' with one
    types = struct.pack(">H", 1) + struct.pack(">4sHH", b"STR ", 2, 18) + struct.pack(">4sHH", b"sdML", 0, 54)
    references = b""
    for index, name_offset in enumerate([0, 5, 0xFFFF]):
        references += struct.pack(">hHB", 1000 + index, name_offset, 0) + offsets[index].to_bytes(3, "big") + b"\0" * 4
    references += struct.pack(">hHB", 128, 0xFFFF, 0) + offsets[3].to_bytes(3, "big") + b"\0" * 4
    map_ = b"\0" * 24 + struct.pack(">hh", 28, 28 + len(types) + len(references)) + types + references + names
    header = struct.pack(">iiii", 256, 256 + len(data), len(data), len(map_)) + b"\0" * 240
    return header + data + map_


def main():
    folder = sys.argv[1]
    bare = fork()
    double = struct.pack(">II", 0x00051607, 0x00020000) + b"\0" * 16 + struct.pack(">H", 1) + struct.pack(
        ">III", 2, 38, len(bare)) + bare
    for name, data in {"bare": bare, "appledouble": double}.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
