#!/usr/bin/env python3
"""Seeds for the Ogg Vorbis reader fuzzer: short streams written by oggenc
from WAVE files of Python's wave module, a mono one with comments and a
chain of a mono and a stereo link.

    ZEPAudioFileVorbisContentFuzz.py FOLDER
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave


def wav(path, channels, frames):
    with wave.open(path, "wb") as writer:
        writer.setnchannels(channels)
        writer.setsampwidth(2)
        writer.setframerate(8000)
        writer.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(index * 0.05 * (1 + channel))))
                                    for index in range(frames) for channel in range(channels)))


def main():
    folder = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        links = []
        for channels in (1, 2):
            source = os.path.join(work, f"{channels}.wav")
            wav(source, channels, 900)
            target = os.path.join(work, f"{channels}.ogg")
            subprocess.run(["oggenc", "-Q", "-q", "0", "-c", "TITLE=seed", "-c", "COMMENT=a=b", "-o", target, source],
                           check=True)
            with open(target, "rb") as stream:
                links.append(stream.read())
    with open(os.path.join(folder, "mono"), "wb") as seed:
        seed.write(links[0])
    with open(os.path.join(folder, "chain"), "wb") as seed:
        seed.write(links[0] + links[1])


if __name__ == "__main__":
    main()
