#!/usr/bin/python3
"""Non-keyed archives ("typedstream") written by hand from the format's
published layout, as fixtures for the reader. Each prints the archive as hex.

    typedstream_tool.py index-set little|big groups|structs LOCATION:LENGTH ...
        an archived index set (class chain NSIndexSet, NSObject): the run
        count, then each run's location and length, as separate "I" and "Q"
        groups or as one "{_NSRange=QQ}" struct per run
    typedstream_tool.py mutable-index-set little|big LOCATION:LENGTH ...
        the same with the class chain NSMutableIndexSet, NSIndexSet, NSObject
    typedstream_tool.py sample little|big
        an archive with one value of every kind (see `sample`)
    typedstream_tool.py nested DEPTH
        DEPTH objects of class "Box", each holding the next

Layout: header = streamer version 4, the signature as a counted string
("streamtyped" little-endian, "typedstream" big-endian), the system version
1000. Numbers from -110 to 127 are one byte; others 0x81 + 2 bytes or
0x82 + 4 bytes; reals 0x83 + 4 or 8 IEEE bytes. 0x84 starts a new object,
class or shared string, 0x85 is nil, 0x86 ends an object; references count
from 0x92 (-110), shared strings in one table, objects, classes and C
strings in another.
"""
import struct
import sys

NEW, NIL, END = 0x84, 0x85, 0x86
FIRST_REFERENCE = -110


class Writer:
    def __init__(self, order):
        self.big = order == "big"
        self.out = bytearray()
        self.strings = []
        self.table = 0  # entries of the object/class/C string table so far
        self.classes = {}
        self.out += bytes([4, 11]) + (b"typedstream" if self.big else b"streamtyped")
        self.number(1000)

    def fixed(self, fmt, value):
        self.out += struct.pack((">" if self.big else "<") + fmt, value)

    def number(self, value):
        if -110 <= value <= 127:
            self.out += struct.pack("b", value)
        elif -0x8000 <= value <= 0x7FFF:
            self.out.append(0x81)
            self.fixed("h", value)
        elif value > 0x7FFFFFFF:
            self.out.append(0x82)
            self.fixed("I", value)
        else:
            self.out.append(0x82)
            self.fixed("i", value)

    def shared(self, text):
        if text in self.strings:
            self.number(self.strings.index(text) + FIRST_REFERENCE)
            return
        self.out.append(NEW)
        self.number(len(text))
        self.out += text
        self.strings.append(text)

    def class_chain(self, names):
        for name in names:
            if name in self.classes:
                self.number(self.classes[name] + FIRST_REFERENCE)
                return
            self.out.append(NEW)
            self.classes[name] = self.table
            self.table += 1
            self.shared(name)
            self.number(0)  # class version
        self.out.append(NIL)

    def begin_object(self, names):
        self.out.append(NEW)
        index = self.table
        self.table += 1
        self.class_chain(names)
        return index

    def end_object(self):
        self.out.append(END)

    def reference(self, index):
        self.number(index + FIRST_REFERENCE)

    def c_string(self, text):
        self.out.append(NEW)
        self.shared(text)
        index = self.table
        self.table += 1
        return index


def runs(arguments):
    return [tuple(int(part) for part in argument.split(":")) for argument in arguments]


def index_set(order, layout, ranges, chain=(b"NSIndexSet", b"NSObject")):
    w = Writer(order)
    w.shared(b"@")
    w.begin_object(list(chain))
    w.shared(b"I")
    w.number(len(ranges))
    for location, length in ranges:
        if layout == "structs":
            w.shared(b"{_NSRange=QQ}")
            w.number(location)
            w.number(length)
        else:
            w.shared(b"Q")
            w.number(location)
            w.shared(b"Q")
            w.number(length)
    w.end_object()
    return w.out


def sample(order):
    """A "Sample" object (chain Sample, NSObject) holding, in order:
    "i" -7, "I" 300, "l" -40000, "f" 1.5, "d" -0.25,
    "c" -3, "C" 200, "*" "alpha", "+" "bytes", "[4c]" "\x01\x02\x03\x04",
    "{pair=iS}" 5 6, "@" a new "Sample" (sharing the class chain) holding
    "*" a reference back to "alpha", "@" nil, "@" a reference to the outer
    object, ":" "selector:", "#" the class "Sample", "!" nothing."""
    w = Writer(order)
    w.shared(b"@")
    outer = w.begin_object([b"Sample", b"NSObject"])
    w.shared(b"iIl")
    w.number(-7)
    w.number(300)
    w.out.append(0x82)
    w.fixed("i", -40000)
    w.shared(b"f")
    w.out.append(0x83)
    w.fixed("f", 1.5)
    w.shared(b"d")
    w.out.append(0x83)
    w.fixed("d", -0.25)
    w.shared(b"cC")
    w.out += struct.pack("bB", -3, 200)
    w.shared(b"*")
    alpha = w.c_string(b"alpha")
    w.shared(b"+")
    w.number(5)
    w.out += b"bytes"
    w.shared(b"[4c]")
    w.out += b"\x01\x02\x03\x04"
    w.shared(b"{pair=iS}")
    w.number(5)
    w.number(6)
    w.shared(b"@")
    w.begin_object([b"Sample", b"NSObject"])
    w.shared(b"*")
    w.reference(alpha)
    w.end_object()
    w.shared(b"@")
    w.out.append(NIL)
    w.shared(b"@")
    w.reference(outer)
    w.shared(b":")
    w.shared(b"selector:")
    w.shared(b"#")
    w.class_chain([b"Sample"])
    w.shared(b"!")
    w.end_object()
    return w.out


def nested(depth):
    w = Writer("little")
    w.shared(b"@")
    for _ in range(depth):
        w.begin_object([b"Box", b"NSObject"])
        w.shared(b"@")
    w.out.append(NIL)
    for _ in range(depth):
        w.end_object()
    return w.out


def main(arguments):
    command = arguments[0]
    if command == "index-set":
        data = index_set(arguments[1], arguments[2], runs(arguments[3:]))
    elif command == "mutable-index-set":
        data = index_set(arguments[1], "groups", runs(arguments[2:]),
                         (b"NSMutableIndexSet", b"NSIndexSet", b"NSObject"))
    elif command == "sample":
        data = sample(arguments[1])
    elif command == "nested":
        data = nested(int(arguments[1]))
    else:
        sys.exit("unknown command " + command)
    print(data.hex())


if __name__ == "__main__":
    main(sys.argv[1:])
