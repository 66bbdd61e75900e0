#!/usr/bin/python3
"""Property-list fixtures and checks made with Python's own plistlib.

    plist_tool.py dump FILE             the file's format and value as JSON
    plist_tool.py xml FILE              writes the JSON on stdin to FILE as an
                                        XML property list
    plist_tool.py make-archive FILE xml|binary
                                        writes a keyed archive laid out by hand
    plist_tool.py resolve-archive FILE  the keyed archive's top objects, every
                                        reference resolved, as JSON
    plist_tool.py every-type FILE xml|binary
                                        writes a list holding a value of every
                                        type, at the edges of their ranges

In JSON, data is {"$data": hex}, dates {"$date": ISO text, UTC}, references
{"$uid": n}; resolved objects of unknown classes keep their fields with
"$class" set to the class name.
"""
import datetime
import json
import plistlib
import sys
from plistlib import UID


def plain(value):
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, list):
        return [plain(v) for v in value]
    if isinstance(value, bytes):
        return {"$data": value.hex()}
    if isinstance(value, datetime.datetime):
        return {"$date": value.isoformat()}
    if isinstance(value, UID):
        return {"$uid": value.data}
    return value


def from_plain(value):
    if isinstance(value, dict):
        if list(value) == ["$data"]:
            return bytes.fromhex(value["$data"])
        if list(value) == ["$date"]:
            return datetime.datetime.fromisoformat(value["$date"])
        return {k: from_plain(v) for k, v in value.items()}
    if isinstance(value, list):
        return [from_plain(v) for v in value]
    return value


def dump(path):
    with open(path, "rb") as f:
        data = f.read()
    fmt = "binary" if data.startswith(b"bplist00") else "xml"
    print(json.dumps({"format": fmt, "value": plain(plistlib.loads(data))}, sort_keys=True))


def write_xml(path):
    with open(path, "wb") as f:
        plistlib.dump(from_plain(json.load(sys.stdin)), f, fmt=plistlib.FMT_XML)


def xml_references(value):
    """XML has no UID type: archives keep references as {"CF$UID": n}."""
    if isinstance(value, UID):
        return {"CF$UID": value.data}
    if isinstance(value, dict):
        return {k: xml_references(v) for k, v in value.items()}
    if isinstance(value, list):
        return [xml_references(v) for v in value]
    return value


def uid_references(value):
    if isinstance(value, dict):
        if list(value) == ["CF$UID"]:
            return UID(value["CF$UID"])
        return {k: uid_references(v) for k, v in value.items()}
    if isinstance(value, list):
        return [uid_references(v) for v in value]
    return value


def make_archive(path, fmt):
    # The shape the platform's archiver gives: parents before children,
    # each class described once, strings stored once.
    objects = [
        "$null",
        {"NS.keys": [UID(2), UID(3), UID(4), UID(5), UID(6), UID(7), UID(8), UID(9), UID(10), UID(11), UID(12), UID(13)],
         "NS.objects": [UID(14), UID(15), UID(17), UID(18), UID(19), UID(20), UID(21), UID(23), UID(26), UID(29),
                        UID(32), UID(29)],
         "$class": UID(35)},
        "name", "mutable", "count", "ratio", "flag", "bytes", "mdata", "list", "date", "url", "custom", "again",
        "Take 1",                                                           # 14
        {"NS.string": "caf\u00e9 \u266b", "$class": UID(16)},               # 15
        {"$classname": "NSMutableString", "$classes": ["NSMutableString", "NSString", "NSObject"]},
        42,                                                                 # 17
        0.5,                                                                # 18
        True,                                                               # 19
        b"\x00\x01\xfe",                                                    # 20
        {"NS.data": b"\x0f\xbd\x77\x88", "$class": UID(22)},                # 21
        {"$classname": "NSMutableData", "$classes": ["NSMutableData", "NSData", "NSObject"]},
        {"NS.objects": [UID(17), UID(14), UID(24)], "$class": UID(25)},     # 23
        {"NS.objects": [UID(18)], "$class": UID(36)},                       # 24: a set
        {"$classname": "NSMutableArray", "$classes": ["NSMutableArray", "NSArray", "NSObject"]},
        {"NS.time": 600000000.25, "$class": UID(27)},                       # 26
        {"$classname": "NSDate", "$classes": ["NSDate", "NSObject"]},
        {"$classname": "NSURL", "$classes": ["NSURL", "NSObject"]},         # 28
        {"NS.base": UID(30), "NS.relative": UID(31), "$class": UID(28)},    # 29
        {"NS.base": UID(0), "NS.relative": UID(33), "$class": UID(28)},     # 30
        "take%201.wav",                                                     # 31
        {"timestamp": 1.5, "channel": 3, "data": UID(20), "name": UID(14), "missing": UID(0),
         "$class": UID(34)},                                                # 32
        "file:///music/",                                                   # 33
        {"$classname": "ZEPMIDIMessage", "$classes": ["ZEPMIDIMessage", "NSObject"]},
        {"$classname": "NSMutableDictionary", "$classes": ["NSMutableDictionary", "NSDictionary", "NSObject"]},
        {"$classname": "NSSet", "$classes": ["NSSet", "NSObject"]},
    ]
    archive = {"$archiver": "NSKeyedArchiver", "$version": 100000, "$objects": objects,
               "$top": {"root": UID(1), "second": UID(14)}}
    with open(path, "wb") as f:
        if fmt == "binary":
            plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)
        else:
            plistlib.dump(xml_references(archive), f, fmt=plistlib.FMT_XML)


def every_type(path, fmt):
    values = [0, -1, 255, 65535, 2**32, 2**63 - 1, -2**63, 2**64 - 1, 1.5, -0.25, float("inf"), True, False,
              b"\x00\x01\xfe", datetime.datetime(2020, 5, 17, 12, 30, 45), "ascii", "caf\u00e9 \u266b",
              {"key": [], "nested": {"deeper": "yes"}}]
    with open(path, "wb") as f:
        plistlib.dump(values, f, fmt=plistlib.FMT_BINARY if fmt == "binary" else plistlib.FMT_XML)


COLLECTIONS = {"NSDictionary", "NSMutableDictionary", "NSArray", "NSMutableArray", "NSSet", "NSMutableSet"}


def resolve_archive(path):
    with open(path, "rb") as f:
        archive = uid_references(plistlib.load(f))
    assert archive["$archiver"] == "NSKeyedArchiver", archive["$archiver"]
    assert archive["$version"] == 100000
    objects = archive["$objects"]
    assert objects[0] == "$null"

    def resolve(value):
        if isinstance(value, UID):
            return None if value.data == 0 else decode(objects[value.data])
        return plain(value)

    def decode(obj):
        if not isinstance(obj, dict):
            return plain(obj)
        cls = objects[obj["$class"].data]
        name = cls["$classname"]
        assert cls["$classes"][0] == name
        if name in ("NSDictionary", "NSMutableDictionary"):
            return {resolve(k): resolve(v) for k, v in zip(obj["NS.keys"], obj["NS.objects"])}
        if name in COLLECTIONS:
            return [resolve(v) for v in obj["NS.objects"]]
        if name == "NSDate":
            return {"$time": obj["NS.time"]}
        if name == "NSURL":
            return {"$url": resolve(obj["NS.relative"]), "$base": resolve(obj["NS.base"])}
        fields = {k: resolve(v) for k, v in obj.items() if k != "$class"}
        fields["$class"] = cls["$classes"]
        return fields

    strings = [o for o in objects if isinstance(o, str)]
    result = {
        "top": {k: resolve(v) for k, v in archive["$top"].items()},
        "duplicateStrings": sorted({s for s in strings if strings.count(s) > 1}),
        "rootIndex": archive["$top"]["root"].data if "root" in archive["$top"] else None,
    }
    print(json.dumps(result, sort_keys=True))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "dump":
        dump(sys.argv[2])
    elif command == "xml":
        write_xml(sys.argv[2])
    elif command == "make-archive":
        make_archive(sys.argv[2], sys.argv[3])
    elif command == "every-type":
        every_type(sys.argv[2], sys.argv[3])
    elif command == "resolve-archive":
        resolve_archive(sys.argv[2])
    else:
        sys.exit("unknown command " + command)
