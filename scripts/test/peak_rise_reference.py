#!/usr/bin/python3
"""The reading of a peak meter whose ballistic rises sample by sample.

Usage: peak_rise_reference.py FILE RATE RISE_AMOUNT RISE_TIME
FILE holds raw mono 32-bit floats at RATE Hz. Every sample whose magnitude
is at or above the shown value moves it toward that magnitude, leaving
RISE_AMOUNT ** ((1 / RATE) / RISE_TIME) of the distance (the ballistic's
rule for one sample's time); quieter samples leave it alone. Prints the
highest value shown (capped at 1.0), in double precision, as JSON.
"""
import json
import sys

import numpy


def main():
    path, rate, amount, time = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    magnitudes = numpy.abs(numpy.fromfile(path, dtype="<f4").astype(numpy.float64))
    keep = amount ** ((1.0 / rate) / time)
    shown = 0.0
    for magnitude in magnitudes:
        if magnitude >= shown:
            shown = magnitude + (shown - magnitude) * keep
    json.dump({"reading": min(shown, 1.0)}, sys.stdout)


if __name__ == "__main__":
    main()
