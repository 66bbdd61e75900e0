#!/usr/bin/env python3
"""Reference levels for the spectrum meters' band readings.

Usage:
  spectrum_reference.py bandlevels FILE RATE START END [START END ...]
      For each band [START, END) Hz, the level of the mono float32 signal
      in FILE there, from its power spectrum over the whole file
      (Parseval): sqrt(2 P), P the band's share of the mean square, so a
      sine of amplitude A alone in the band gives A.
Prints a JSON list.
"""
import json
import sys

import numpy as np


def band_levels(path, rate, edges):
    x = np.fromfile(path, dtype="<f4").astype(np.float64)
    spectrum = np.fft.rfft(x)
    frequencies = np.fft.rfftfreq(len(x), 1 / rate)
    # One-sided share of the mean square per bin (DC and Nyquist once).
    power = np.abs(spectrum) ** 2 / len(x) ** 2
    power[1:] *= 2
    if len(x) % 2 == 0:
        power[-1] /= 2
    levels = []
    for start, end in zip(edges[0::2], edges[1::2]):
        inside = (frequencies >= start) & (frequencies < end)
        levels.append(float(np.sqrt(2 * power[inside].sum())))
    return levels


command = sys.argv[1]
if command == "bandlevels":
    print(json.dumps(band_levels(sys.argv[2], float(sys.argv[3]), [float(e) for e in sys.argv[4:]])))
else:
    sys.exit("unknown command " + command)
