#!/usr/bin/python3
"""Per-channel levels of a raw file of interleaved 32-bit floats.

Usage: float_levels.py FILE CHANNELS
Prints JSON: one object per channel with max, min, magnitude, rms, average
(mean absolute value) and energy (sum of squares), computed in double.
"""
import json
import sys

import numpy


def main():
    path, channels = sys.argv[1], int(sys.argv[2])
    samples = numpy.fromfile(path, dtype="<f4").astype(numpy.float64).reshape(-1, channels)
    levels = []
    for channel in samples.T:
        levels.append({
            "max": channel.max(),
            "min": channel.min(),
            "magnitude": numpy.abs(channel).max(),
            "rms": numpy.sqrt(numpy.mean(channel * channel)),
            "average": numpy.mean(numpy.abs(channel)),
            "energy": numpy.sum(channel * channel),
        })
    json.dump(levels, sys.stdout)


if __name__ == "__main__":
    main()
