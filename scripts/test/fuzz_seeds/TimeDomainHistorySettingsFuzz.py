#!/usr/bin/env python3
"""Seeds for the scrolling time-domain meters' settings fuzzer: the
application's factory presets of the waveform and correlation meters,
written again by Python's plistlib (binary and XML).

    TimeDomainHistorySettingsFuzz.py FOLDER
"""
import sys

import meter_presets

if __name__ == "__main__":
    meter_presets.write_presets(sys.argv[1], ["WaveformMeter", "CorrelationMeter"])
