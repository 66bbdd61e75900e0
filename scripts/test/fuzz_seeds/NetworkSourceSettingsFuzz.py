#!/usr/bin/env python3
"""Seeds for the network source's stored settings fuzzer, written by
Python's plistlib: the settings as the Settings sheet stores them (a
unicast address, a group with its source and interface), one with values
out of range, and one that is not a dictionary.

    NetworkSourceSettingsFuzz.py FOLDER
"""
import os
import plistlib
import sys


def main():
    folder = sys.argv[1]
    seeds = {
        "unicast": ({"address": "127.0.0.1", "source": "", "interface": "", "port": 5004, "numberOfChannels": 2,
                     "jitterDepth": 5, "encoding": "L24"}, plistlib.FMT_BINARY),
        "group": ({"address": "239.69.1.1", "source": "192.0.2.7", "interface": "lo", "port": 6001,
                   "numberOfChannels": 8, "jitterDepth": 40, "encoding": "L16"}, plistlib.FMT_XML),
        "out-of-range": ({"port": 70000, "encoding": "L20", "jitterDepth": "ten"}, plistlib.FMT_BINARY),
        "not-a-dictionary": (["port", 5004], plistlib.FMT_XML),
    }
    for name, (value, form) in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(plistlib.dumps(value, fmt=form))


if __name__ == "__main__":
    main()
