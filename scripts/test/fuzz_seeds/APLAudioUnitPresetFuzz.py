#!/usr/bin/env python3
"""Seeds for the audio-unit preset reader fuzzer: a limiter preset written
by Python's plistlib in its XML and binary forms.

    APLAudioUnitPresetFuzz.py FOLDER
"""
import os
import plistlib
import sys

PRESET = {
    "version": 0,
    "type": 0x61756678,
    "subtype": 0x6C6D7472,
    "manufacturer": 0x6170706C,
    "name": "Peak Limiter",
    "parameters": {"0": 0.0125, "1": 0.05, "2": 6.0},
}

folder = sys.argv[1]
for name, form in (("xml.aupreset", plistlib.FMT_XML), ("binary.aupreset", plistlib.FMT_BINARY)):
    with open(os.path.join(folder, name), "wb") as out:
        plistlib.dump(PRESET, out, fmt=form)
