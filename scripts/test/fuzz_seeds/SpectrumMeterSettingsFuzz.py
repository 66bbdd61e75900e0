#!/usr/bin/env python3
"""Seeds for the spectrum and transfer meters' settings fuzzer: the
application's factory presets of those meters, written again by Python's
plistlib (binary and XML).

    SpectrumMeterSettingsFuzz.py FOLDER
"""
import sys

import meter_presets

CLASSES = ["SpectrographMeter", "HighEndMeter", "LowEndMeter", "SpectrogramMeter", "CompareSpectraMeter",
           "CoherenceMeter", "ComparePhaseMeter"]

if __name__ == "__main__":
    meter_presets.write_presets(sys.argv[1], CLASSES)
