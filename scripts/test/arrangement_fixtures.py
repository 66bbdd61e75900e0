#!/usr/bin/python3
"""Fixtures of arrangement asset folders, made with Python's own plistlib
and struct.

    arrangement_fixtures.py index FILE
        writes the JSON list on stdin (dictionaries of strings, numbers and
        booleans) to FILE as a binary keyed archive whose root is that list,
        laid out as the platform's archiver does (an NSArray of
        NSDictionaries, every value an object referred to by UID)
    arrangement_fixtures.py raw FILE BITS int|float little|big FRAMES
        writes FRAMES mono samples of a fixed sweep over the format's range
        (its most negative and largest values included) as headerless PCM,
        and prints the samples as floats (integers / 2^(BITS-1)) in JSON
"""
import json
import math
import plistlib
import struct
import sys
from plistlib import UID


class Archive:
    def __init__(self):
        self.objects = ["$null"]
        self.classes = {}
        self.strings = {}

    def add(self, obj):
        self.objects.append(obj)
        return UID(len(self.objects) - 1)

    def klass(self, name, parents):
        if name not in self.classes:
            self.classes[name] = self.add({"$classname": name, "$classes": [name] + parents})
        return self.classes[name]

    def value(self, value):
        if isinstance(value, str):
            if value not in self.strings:
                self.strings[value] = self.add(value)
            return self.strings[value]
        if isinstance(value, dict):
            index = self.add(None)
            keys = [self.value(k) for k in value]
            objects = [self.value(v) for v in value.values()]
            self.objects[index.data] = {"NS.keys": keys, "NS.objects": objects,
                                        "$class": self.klass("NSDictionary", ["NSObject"])}
            return index
        if isinstance(value, list):
            index = self.add(None)
            objects = [self.value(v) for v in value]
            self.objects[index.data] = {"NS.objects": objects, "$class": self.klass("NSArray", ["NSObject"])}
            return index
        return self.add(value)

    def dump(self, root):
        top = self.value(root)
        return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$objects": self.objects,
                               "$top": {"root": top}}, fmt=plistlib.FMT_BINARY)


def index(path):
    with open(path, "wb") as f:
        f.write(Archive().dump(json.load(sys.stdin)))


def sweep(frames):
    """Frames in -1...1: both ends, zero, and a sine between."""
    values = [-1.0, 1.0, 0.0]
    values += [math.sin(2 * math.pi * i / 37.0) * 0.9 for i in range(frames)]
    return values[:frames]


def raw(path, bits, kind, endian, frames):
    order = "<" if endian == "little" else ">"
    out = bytearray()
    expected = []
    for value in sweep(frames):
        if kind == "float":
            code = "f" if bits == 32 else "d"
            out += struct.pack(order + code, value)
            expected.append(struct.unpack("f", struct.pack("f", value))[0])
            continue
        scale = 2 ** (bits - 1)
        integer = max(-scale, min(scale - 1, round(value * scale)))
        out += integer.to_bytes(bits // 8, "little" if endian == "little" else "big", signed=True)
        expected.append(integer / scale)
    with open(path, "wb") as f:
        f.write(out)
    print(json.dumps(expected))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "index":
        index(sys.argv[2])
    elif command == "raw":
        raw(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5], int(sys.argv[6]))
    else:
        sys.exit("unknown command " + command)
