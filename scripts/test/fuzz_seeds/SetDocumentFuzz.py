#!/usr/bin/env python3
"""Seeds for the set document fuzzer, written by Python's plistlib: the
application's default set (the older form, an array), and a set of the
current form holding a factory preset of every meter kind.

    SetDocumentFuzz.py FOLDER
"""
import plistlib
import sys

import meter_presets


def main():
    folder = sys.argv[1]
    meters = [preset for name in meter_presets.every_class() for preset in meter_presets.presets(name)[:1]]
    meter_presets.write(folder, "every-kind.2.set", {"version": 1, "meters": meters})
    meter_presets.write(folder, "default.1.set", meter_presets.default_set(), plistlib.FMT_XML)


if __name__ == "__main__":
    main()
