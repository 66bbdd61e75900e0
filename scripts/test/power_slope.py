#!/usr/bin/python3
"""How steeply a noise signal's power falls with frequency, in dB per octave.

power_slope.py SAMPLES RATE LOW HIGH

SAMPLES is a file of mono 32-bit little-endian floats at RATE Hz. The
power at each frequency is averaged over overlapping 8192-sample windows
(scipy.signal.welch); a line fitted to it, in dB against octaves between
LOW and HIGH Hz, gives the slope that is printed. Pink noise falls about
3 dB per octave, white noise not at all.
"""
import sys

import numpy
from scipy import signal


def main():
    path, rate, low, high = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    samples = numpy.fromfile(path, dtype="<f4")
    frequencies, power = signal.welch(samples, fs=rate, nperseg=8192)
    band = (frequencies >= low) & (frequencies <= high)
    slope, _ = numpy.polyfit(numpy.log2(frequencies[band]), 10.0 * numpy.log10(power[band]), 1)
    print(f"{slope:.4f}")


if __name__ == "__main__":
    main()
