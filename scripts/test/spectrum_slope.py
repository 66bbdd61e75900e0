#!/usr/bin/python3
"""Prints the slope of a signal's power spectrum in dB per octave.

Usage: spectrum_slope.py FILE RATE LOW HIGH
FILE holds mono float32 little-endian samples. The power spectral density
is estimated from averaged, overlapping periodograms (scipy.signal.welch),
then a straight line is fitted to 10*log10(power) against log2(frequency)
between LOW and HIGH Hz.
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
