#!/usr/bin/env python3
"""Seeds for the arrangement stored-form fuzzer: an arrangement of two
channels with edits of every field, written by Python's plistlib in its XML
and binary forms.

    ZEPAudioArrangementFuzz.py FOLDER
"""
import os
import plistlib
import sys


def edit(location, length, asset_start, **fields):
    stored = {
        "class": "ZEPAudioArrangementEdit",
        "assetKey": "take1",
        "location": location,
        "length": length,
        "assetStart": asset_start,
        "enabled": True,
        "gain": 1.0,
        "phaseInverted": False,
        "reversed": False,
        "startFadeType": "linear",
        "startFadeLength": 0.0,
        "endFadeType": "linear",
        "endFadeLength": 0.0,
    }
    stored.update(fields)
    return stored


ARRANGEMENT = {
    "waveformClassName": "ZEPMinMaxWaveform",
    "channels": [
        {
            "class": "ZEPAudioArrangementChannel",
            "enabled": True,
            "edits": [
                edit(0.0, 1.0, 0.5, startFadeType="power", startFadeLength=0.1),
                edit(0.75, 2.0, 0.0, reversed=True, gain=0.5, endFadeType="easeOut", endFadeLength=0.25),
            ],
        },
        {
            "class": "ZEPAudioArrangementChannel",
            "enabled": False,
            "edits": [edit(0.1, 0.2, -0.1, phaseInverted=True, endFadeType="-6dB", endFadeLength=0.05)],
        },
    ],
}

folder = sys.argv[1]
for name, form in (("xml.plist", plistlib.FMT_XML), ("binary.plist", plistlib.FMT_BINARY)):
    with open(os.path.join(folder, name), "wb") as out:
        plistlib.dump(ARRANGEMENT, out, fmt=form)
