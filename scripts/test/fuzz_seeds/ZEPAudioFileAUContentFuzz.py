#!/usr/bin/env python3
"""Seeds for the AU reader fuzzer: small AU files written by Python's sunau
module in each of its sample widths, a float file and an A-law file with a
longer header (an annotation before the samples).

    ZEPAudioFileAUContentFuzz.py FOLDER
"""
import io
import os
import struct
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import sunau


def linear(channels, width, frames):
    out = io.BytesIO()
    writer = sunau.open(out, "wb")
    writer.setnchannels(channels)
    writer.setsampwidth(width)
    writer.setframerate(8000)
    writer.setcomptype("NONE", "not compressed")
    writer.writeframes(bytes((index * 7) & 0xFF for index in range(frames * channels * width)))
    writer._file = None  # sunau closes the stream it was given; keep it readable
    return out.getvalue()


def header(offset, code, rate, channels, size=0xFFFFFFFF):
    return b".snd" + struct.pack(">IIIII", offset, size, code, rate, channels)


def main():
    folder = sys.argv[1]
    seeds = {
        "linear8": linear(1, 1, 33),
        "linear16": linear(2, 2, 40),
        "linear24": linear(2, 3, 20),
        "linear32": linear(1, 4, 20),
        "float": header(24, 6, 8000, 2) + struct.pack(">6f", 0.0, 0.5, -0.5, 1.0, -1.0, 0.25),
        "alaw-annotated": header(32, 27, 8000, 1, 9) + b"note\x00\x00\x00\x00" + bytes(range(0, 180, 20)),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
