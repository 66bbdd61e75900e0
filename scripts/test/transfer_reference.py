#!/usr/bin/env python3
"""Reference readings of two signals compared per FFT bin.

Usage: transfer_reference.py FILE N HOP WINDOW
FILE holds interleaved two-channel float32 frames (X, Y). Prints JSON:
  "coherence": scipy.signal.coherence of X and Y over the segments of N
      frames that start HOP frames apart (the window from
      scipy.signal.get_window, no detrending), one value per bin 0 .. N/2;
  "phase": per bin, the angle of conj(X) Y of the last whole segment;
  "difference": per bin, 20 log10(|X| / |Y|) of that segment (dB);
  "segments": how many segments the coherence averaged.
"""
import json
import sys

import numpy as np
from scipy import signal

path, n, hop, window_name = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
frames = np.fromfile(path, dtype="<f4").astype(np.float64).reshape(-1, 2)
x, y = frames[:, 0], frames[:, 1]
window = signal.get_window(window_name, n)
_, coherence = signal.coherence(x, y, window=window, nperseg=n, noverlap=n - hop, detrend=False)
segments = (len(x) - n) // hop + 1
start = (segments - 1) * hop
spectrum_x = np.fft.rfft(window * x[start:start + n])
spectrum_y = np.fft.rfft(window * y[start:start + n])
phase = np.angle(np.conj(spectrum_x) * spectrum_y)
with np.errstate(divide="ignore"):
    difference = 20 * np.log10(np.abs(spectrum_x) / np.abs(spectrum_y))
print(json.dumps({
    "coherence": coherence.tolist(),
    "phase": phase.tolist(),
    "difference": difference.tolist(),
    "segments": segments,
}))
