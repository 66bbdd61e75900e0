#!/usr/bin/env python3
"""Reference readings of two signals compared per FFT bin.

Usage: transfer_reference.py FILE N HOP WINDOW [BANDS]
FILE holds interleaved two-channel float32 frames (X, Y); BANDS, if
given, is a comma-separated list of bands LOW:HIGH in Hz, the file's
rate being RATE=48000. Prints JSON:
  "coherence": scipy.signal.coherence of X and Y over the segments of N
      frames that start HOP frames apart (the window from
      scipy.signal.get_window, no detrending), one value per bin 0 .. N/2;
  "phase": per bin, the angle of conj(X) Y of the last whole segment;
  "difference": per bin, 20 log10(|X| / |Y|) of that segment (dB);
  "segments": how many segments the coherence averaged;
  "bands" (with BANDS): per band, "coherence" |sum Pxy|^2 / (sum Pxx x
      sum Pyy) of scipy.signal.csd and welch over the same segments, and
      "phase" the angle of the sum of conj(X) Y of the last segment, both
      summed over bins 0 .. N/2 - 1 with each bin k (k x RATE/N, half a
      bin wide either side) weighted by the part of it inside the band.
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
readings = {
    "coherence": coherence.tolist(),
    "phase": phase.tolist(),
    "difference": difference.tolist(),
    "segments": segments,
}

if len(sys.argv) > 5:
    rate = 48000.0
    width = rate / n
    options = dict(fs=rate, window=window, nperseg=n, noverlap=n - hop, detrend=False)
    _, pxy = signal.csd(x, y, **options)
    _, pxx = signal.welch(x, **options)
    _, pyy = signal.welch(y, **options)
    cross = np.conj(spectrum_x) * spectrum_y
    centres = np.arange(n // 2) * width
    bands = []
    for band in sys.argv[5].split(","):
        low, high = (float(edge) for edge in band.split(":"))
        inside = np.minimum(centres + width / 2, high) - np.maximum(centres - width / 2, low)
        weights = np.clip(inside / width, 0.0, 1.0)
        sum_xy = np.sum(weights * pxy[:n // 2])
        bands.append({
            "coherence": float(abs(sum_xy) ** 2 / (np.sum(weights * pxx[:n // 2]) * np.sum(weights * pyy[:n // 2]))),
            "phase": float(np.angle(np.sum(weights * cross[:n // 2]))),
        })
    readings["bands"] = bands

print(json.dumps(readings))
