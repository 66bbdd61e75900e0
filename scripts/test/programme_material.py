#!/usr/bin/python3
"""Writes a stereo WAVE file of float samples that moves as programme
material does, for the drawing benchmarks to play:

- pink noise under a slow tremolo (0.25 Hz) and phrase dynamics over
  18 dB (an 8 s swell), partly decorrelated between the channels
  (correlation about 0.6);
- a four-tone chord with a 5.5 Hz vibrato, a new chord every 2 s;
- band noise (1 to 4 kHz) gated at a syllable rate (about 4 a second);
- a drum-like burst every 0.5 s (a falling low tone and a click).

Scaled to a peak of -3 dBFS; the RMS comes out near -24 dBFS. Prints the
file's levels as JSON: {"peak_dbfs": [left, right], "rms_dbfs": [left,
right], "seconds": s}, and writes the same samples beside it as raw
interleaved 32-bit floats in the machine's order (OUT.wav.f32), for a
reader that needs them without a file reader.

The right channel is the quieter (the drum lies left of the centre, the
noise a little), so that a meter reading the other channel reads
otherwise.

    programme_material.py OUT.wav [SECONDS] [RATE]
"""

import json
import sys

import numpy as np
from scipy.io import wavfile
from scipy.signal import butter, lfilter, sosfilt

PEAK_DBFS = -3.0


def pink(count, rng):
    """Pink noise by filtering white noise (Paul Kellet's economy filter)."""
    white = rng.standard_normal(count)
    b = [0.049922035, -0.095993537, 0.050612699, -0.004408786]
    a = [1, -2.494956002, 2.017265875, -0.522189400]
    noise = lfilter(b, a, white)
    return noise / np.sqrt(np.mean(noise**2))


def envelope(t):
    """The phrase swell (18 dB between its quietest and loudest) under
    a slow tremolo of +-2 dB."""
    phrase_db = -9.0 - 9.0 * np.cos(2 * np.pi * t / 8.0)
    tremolo_db = 2.0 * np.sin(2 * np.pi * 0.25 * t)
    return 10 ** ((phrase_db + tremolo_db) / 20)


def chord(t, rate):
    """Four tones with vibrato, a new chord every 2 s."""
    chords = [(220.0, 277.2, 329.6, 440.0), (196.0, 246.9, 293.7, 392.0),
              (174.6, 220.0, 261.6, 349.2), (246.9, 311.1, 370.0, 493.9)]
    vibrato = 1 + 0.005 * np.sin(2 * np.pi * 5.5 * t)
    which = (t // 2.0).astype(int) % len(chords)
    out = np.zeros_like(t)
    for voice in range(4):
        frequency = np.array([c[voice] for c in chords])[which] * vibrato
        phase = 2 * np.pi * np.cumsum(frequency) / rate
        out += np.sin(phase) / 4
    # Each chord fades in over 20 ms, so its change does not click.
    since = t - 2.0 * (t // 2.0)
    return out * np.minimum(1.0, since / 0.02)


def syllables(t, rate, rng):
    """Band noise gated on and off at about four syllables a second."""
    sos = butter(4, [1000, 4000], btype="bandpass", fs=rate, output="sos")
    noise = sosfilt(sos, rng.standard_normal(len(t)))
    noise /= np.sqrt(np.mean(noise**2))
    slot = (t * 4.0).astype(int)
    spoken = rng.random(slot.max() + 1) < 0.7
    inside = t * 4.0 - slot
    gate = np.where(spoken[slot], np.sin(np.pi * inside) ** 2, 0.0)
    return noise * gate


def drums(t, rate, rng):
    """A burst every 0.5 s: a tone falling from 120 to 50 Hz under a
    20 ms decay, and a 5 ms click of noise."""
    since = t - 0.5 * (t // 0.5)
    frequency = 50 + 70 * np.exp(-since / 0.03)
    phase = 2 * np.pi * np.cumsum(frequency) / rate
    phase -= phase[(t // 0.5 * 0.5 * rate).astype(int)]
    body = np.sin(phase) * np.exp(-since / 0.02)
    click = rng.standard_normal(len(t)) * np.exp(-since / 0.005) * 0.3
    return body + click


def main():
    path = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    rate = int(sys.argv[3]) if len(sys.argv) > 3 else 48000
    rng = np.random.default_rng(20261217)
    count = int(seconds * rate)
    t = np.arange(count) / rate
    shape = envelope(t)
    common = pink(count, rng)
    channels = []
    for noise_gain in (0.42, 0.34):
        # Correlation 0.6 between the channels' noise.
        noise = np.sqrt(0.6) * common + np.sqrt(0.4) * pink(count, rng)
        mix = noise_gain * noise * shape + 0.21 * chord(t, rate) * shape + 0.13 * syllables(t, rate, rng) * shape
        channels.append(mix)
    beat = drums(t, rate, rng)
    channels[0] = channels[0] + 2.0 * beat
    channels[1] = channels[1] + 1.3 * beat
    samples = np.stack(channels, axis=1)
    samples *= 10 ** (PEAK_DBFS / 20) / np.max(np.abs(samples))
    wavfile.write(path, rate, samples.astype(np.float32))

    def db(value):
        return float(20 * np.log10(value))

    samples.astype(np.float32).tofile(path + ".f32")

    print(json.dumps({
        "peak_dbfs": [db(np.max(np.abs(samples[:, c]))) for c in range(2)],
        "rms_dbfs": [db(np.sqrt(np.mean(samples[:, c] ** 2))) for c in range(2)],
        "seconds": seconds,
    }))


if __name__ == "__main__":
    main()
