#!/usr/bin/python3
"""An FFT-designed linear-phase FIR filter, made with numpy and scipy.

fir_equaliser_reference.py POINTS HALF_LENGTH SIGNAL_LENGTH

Reads from standard input POINTS / 2 + 1 linear gains (bins 0 to POINTS/2),
then SIGNAL_LENGTH samples, all 32-bit little-endian floats. The filter is
the gains' inverse real FFT centred at POINTS / 2, cut to 2 HALF_LENGTH + 1
taps by a periodic Hann window of 2 HALF_LENGTH + 2 points
(scipy.signal.get_window) and scaled back to the uncut filter's energy.
Writes, as 32-bit floats: the taps, the signal filtered by them
(scipy.signal.lfilter, delayed by HALF_LENGTH) and the taps' magnitude
response at the POINTS / 2 + 1 bin frequencies (scipy.signal.freqz).
"""
import sys

import numpy
from scipy import signal


def main():
    points, half_length, signal_length = (int(value) for value in sys.argv[1:4])
    values = numpy.frombuffer(sys.stdin.buffer.read(), dtype="<f4").astype(numpy.float64)
    gains, samples = values[: points // 2 + 1], values[points // 2 + 1 :]
    assert len(samples) == signal_length
    requested = numpy.roll(numpy.fft.irfft(gains, points), points // 2)
    window = numpy.zeros(points)
    start = points // 2 - half_length - 1
    window[start : start + 2 * half_length + 2] = signal.get_window("hann", 2 * half_length + 2)
    windowed = requested * window
    energy = numpy.sum(windowed**2)
    factor = numpy.sqrt(numpy.sum(requested**2) / energy) if energy > 0 else 0.0
    taps = (windowed * factor)[points // 2 - half_length : points // 2 + half_length + 1]
    filtered = signal.lfilter(taps, [1.0], samples)
    _, response = signal.freqz(taps, worN=2 * numpy.pi * numpy.arange(points // 2 + 1) / points)
    out = numpy.concatenate([taps, filtered, numpy.abs(response)]).astype("<f4")
    sys.stdout.buffer.write(out.tobytes())


if __name__ == "__main__":
    main()
