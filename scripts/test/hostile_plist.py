#!/usr/bin/python3
"""Hostile property lists, made with Python's plistlib where it can write
them (and laid out by hand in the binary format where it cannot).

    hostile_plist.py FOLDER [KIND...]

writes one file per kind (every kind when none is named), FOLDER/KIND.plist:
    nul-binary      ["é\\0", {"a\\0b": "x\\0"}] in the binary format
    nul-xml         a string holding NUL in XML (which XML does not allow)
    deep-binary     100,000 arrays nested in each other
    shared-binary   22 levels, each an array holding the next one twice
    wide-binary     one array of 2^20 + 1 booleans, one more than the readers take
    wide-xml        the same in XML
    shared-data-binary
                    settings of 1 MiB: one 1 MiB data value under "Blobs"
                    1,000 times (plistlib writes equal data once), "Rate" 30
    oversized-settings-binary
                    settings {"Big": 2,000,000 distinct strings, "Name":
                    "kept", "Rate": 30}: one value past what a settings
                    file holds, beside two that fit
    oversized-settings-xml
                    the same in XML
"""
import plistlib
import struct
import sys

DEPTH = 100_000
SHARED_LEVELS = 22
WIDTH = 2**20 + 1  # ZEPPropertyList::MaximumObjectCount + 1
SHARED_DATA_SIZE = 2**20
SHARED_DATA_USES = 1000


def nul_binary():
    return plistlib.dumps(["\u00e9\0", {"a\0b": "x\0"}], fmt=plistlib.FMT_BINARY)


def nul_xml():
    # plistlib refuses control characters: write a marker, then put NUL in.
    return plistlib.dumps(["MARK"], fmt=plistlib.FMT_XML).replace(b"MARK", b"\0")


def binary(objects, ref_size, offset_size):
    """A binary list of pre-encoded objects; the first is the top."""
    body = bytearray(b"bplist00")
    offsets = []
    for obj in objects:
        offsets.append(len(body))
        body += obj
    table = len(body)
    for offset in offsets:
        body += offset.to_bytes(offset_size, "big")
    body += bytes(6) + bytes([offset_size, ref_size])
    body += struct.pack(">QQQ", len(objects), 0, table)
    return bytes(body)


def deep_binary():
    # plistlib's writer recurses, so this one is laid out by hand: object i
    # is an array holding object i + 1; the last is empty.
    ref_size = 4
    objects = []
    for i in range(DEPTH):
        objects.append(bytes([0xA1]) + (i + 1).to_bytes(ref_size, "big"))
    objects.append(bytes([0xA0]))
    return binary(objects, ref_size, 4)


def shared_binary():
    value = []
    for _ in range(SHARED_LEVELS):
        value = [value, value]  # plistlib writes a shared list once
    return plistlib.dumps(value, fmt=plistlib.FMT_BINARY)


def wide_binary():
    # plistlib takes a minute and half a gigabyte for this one: the same
    # layout (an array of references to one true) is written by hand.
    array = bytes([0xAF, 0x13]) + WIDTH.to_bytes(8, "big") + b"\x01" * WIDTH
    return binary([array, b"\x09"], 1, 4)


def wide_xml():
    head, tail = plistlib.dumps([True], fmt=plistlib.FMT_XML).split(b"<true/>")
    return head + b"<true/>" * WIDTH + tail


def shared_data_binary():
    blob = (bytes(range(251)) * (SHARED_DATA_SIZE // 251 + 1))[:SHARED_DATA_SIZE]
    settings = {"Blobs": [blob] * SHARED_DATA_USES, "Rate": 30}
    return plistlib.dumps(settings, fmt=plistlib.FMT_BINARY)


OVERSIZED_STRINGS = 2_000_000


def oversized_settings_binary():
    # plistlib takes minutes for millions of objects: laid out by hand.
    # Objects: 0 the settings, 1-3 the keys, 4 the array, 5 "kept", 6 the
    # integer 30, then the strings.
    count = 7 + OVERSIZED_STRINGS
    ref = 4
    refs = lambda *indexes: b"".join(i.to_bytes(ref, "big") for i in indexes)
    top = bytes([0xD3]) + refs(1, 2, 3) + refs(4, 5, 6)
    keys = [bytes([0x50 | len(k)]) + k for k in (b"Big", b"Name", b"Rate")]
    array = bytes([0xAF, 0x13]) + OVERSIZED_STRINGS.to_bytes(8, "big") + refs(*range(7, count))
    strings = []
    for i in range(OVERSIZED_STRINGS):
        text = b"s%d" % i
        strings.append(bytes([0x50 | len(text)]) + text)
    return binary([top, *keys, array, bytes([0x54]) + b"kept", bytes([0x10, 30]), *strings], ref, 4)


def oversized_settings_xml():
    head, tail = plistlib.dumps({"Big": ["MARK"], "Name": "kept", "Rate": 30}, fmt=plistlib.FMT_XML).split(
        b"<string>MARK</string>"
    )
    return head + b"".join(b"<string>s%d</string>" % i for i in range(OVERSIZED_STRINGS)) + tail


KINDS = {
    "nul-binary": nul_binary,
    "nul-xml": nul_xml,
    "deep-binary": deep_binary,
    "shared-binary": shared_binary,
    "wide-binary": wide_binary,
    "wide-xml": wide_xml,
    "shared-data-binary": shared_data_binary,
    "oversized-settings-binary": oversized_settings_binary,
    "oversized-settings-xml": oversized_settings_xml,
}

if __name__ == "__main__":
    for kind in sys.argv[2:] or KINDS:
        with open(f"{sys.argv[1]}/{kind}.plist", "wb") as f:
            f.write(KINDS[kind]())
