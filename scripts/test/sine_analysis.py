#!/usr/bin/env python3
"""Frequency and purity of a mono float32 sine.

Usage: sine_analysis.py FILE RATE FREQUENCY
Prints JSON {"peakHz", "thdnDb", "frames"}: the FFT peak of the whole
signal (interpolated between bins with the parabola through the log
magnitudes of a Hann-windowed spectrum), and THD+N as the residual after
a least-squares fit of a sine of the given frequency plus offset, in dB
relative to the fitted sine. The first and last 5 % of the signal are left
out so a converter's start and end transients do not count.
"""
import json
import sys

import numpy as np

path, rate, frequency = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
x = np.fromfile(path, dtype="<f4").astype(np.float64)
n = len(x)
spectrum = np.abs(np.fft.rfft(x * np.hanning(n)))
k = int(np.argmax(spectrum[1:])) + 1
a, b, c = np.log(spectrum[k - 1:k + 2])
peak = (k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / n

edge = n // 20
y = x[edge:n - edge]
t = np.arange(edge, n - edge) / rate
basis = np.column_stack([np.sin(2 * np.pi * frequency * t), np.cos(2 * np.pi * frequency * t), np.ones_like(t)])
coefficients, *_ = np.linalg.lstsq(basis, y, rcond=None)
residual = y - basis @ coefficients
fitted = basis[:, :2] @ coefficients[:2]
thdn = 10 * np.log10(np.mean(residual ** 2) / np.mean(fitted ** 2))
print(json.dumps({"peakHz": peak, "thdnDb": thdn, "frames": n}))
