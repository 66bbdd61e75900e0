#!/usr/bin/python3
"""Property lists <-> JSON, through Python's own plistlib, for the tests.

    plist_json.py dump FILE        prints FILE's property list as JSON
    plist_json.py xml FILE         writes the JSON on stdin to FILE as XML

In the JSON, data is {"data": "<hex>"} and a date {"date": "<ISO 8601, UTC>"}.
"""
import base64
import datetime
import json
import plistlib
import sys


def to_json(value):
    if isinstance(value, dict):
        return {key: to_json(item) for key, item in value.items()}
    if isinstance(value, list):
        return [to_json(item) for item in value]
    if isinstance(value, bytes):
        return {"data": value.hex()}
    if isinstance(value, datetime.datetime):
        return {"date": value.isoformat()}
    return value


def from_json(value):
    if isinstance(value, dict):
        if set(value) == {"data"}:
            return bytes.fromhex(value["data"])
        if set(value) == {"date"}:
            return datetime.datetime.fromisoformat(value["date"])
        return {key: from_json(item) for key, item in value.items()}
    if isinstance(value, list):
        return [from_json(item) for item in value]
    return value


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "dump":
        with open(path, "rb") as file:
            print(json.dumps(to_json(plistlib.load(file)), ensure_ascii=False, sort_keys=True))
    elif command == "xml":
        with open(path, "wb") as file:
            plistlib.dump(from_json(json.load(sys.stdin)), file, fmt=plistlib.FMT_XML)
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
