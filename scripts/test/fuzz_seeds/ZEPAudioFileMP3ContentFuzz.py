#!/usr/bin/env python3
"""Seeds for the MP3 reader fuzzer: short streams written by LAME from WAVE
files of Python's wave module, one at a constant bit rate and one at a
variable bit rate with an ID3v2 tag (LAME's own, with a title).

    ZEPAudioFileMP3ContentFuzz.py FOLDER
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
                                        for i in range(2000)))
        subprocess.run(["lame", "--quiet", "-b", "32", source, os.path.join(folder, "cbr")], check=True)
        subprocess.run(["lame", "--quiet", "-V", "6", "--tt", "seed", "--id3v2-only", source,
                        os.path.join(folder, "vbr-tagged")], check=True)


if __name__ == "__main__":
    main()
