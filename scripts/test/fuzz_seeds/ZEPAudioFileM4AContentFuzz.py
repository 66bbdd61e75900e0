#!/usr/bin/env python3
"""Seeds for the M4A reader fuzzer: short MPEG-4 files written by ffmpeg
from a WAVE file of Python's wave module, one of AAC (with a title and a
track number) and one of Apple Lossless.

    ZEPAudioFileM4AContentFuzz.py FOLDER
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave


def main():
    folder = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "source.wav")
        with wave.open(source, "wb") as writer:
            writer.setnchannels(2)
            writer.setsampwidth(2)
            writer.setframerate(8000)
            writer.writeframes(b"".join(struct.pack("<hh", int(8000 * math.sin(i * 0.05)), int(6000 * math.sin(i * 0.08)))
                                        for i in range(3000)))
        for name, codec in (("aac", "aac"), ("alac", "alac")):
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", source, "-c:a", codec, "-metadata", "title=seed",
                            "-metadata", "track=3/12", "-f", "ipod", os.path.join(folder, name)], check=True)


if __name__ == "__main__":
    main()
