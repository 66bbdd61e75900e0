#!/usr/bin/env python3
"""Seeds for the asset folder index fuzzer: an index of an audio file and
its waveform table, written as a keyed archive by Python's plistlib.

    ZEPAudioArrangementAssetIndexFuzz.py FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from arrangement_fixtures import Archive  # noqa: E402

RECORDS = [
    {"key": "take1", "sampleRate": 48000.0, "bitDepth": 24, "isFloatingPoint": False, "endian": 2},
    {"key": "take1.ZEPMinMaxWaveform"},
    {"key": "take2", "sampleRate": 44100.0, "bitDepth": 32, "isFloatingPoint": True, "endian": 1},
]

with open(os.path.join(sys.argv[1], "assets.plist"), "wb") as out:
    out.write(Archive().dump(RECORDS))
