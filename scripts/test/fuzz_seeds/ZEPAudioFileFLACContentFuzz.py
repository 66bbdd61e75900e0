#!/usr/bin/env python3
"""Seeds for the FLAC reader fuzzer: short FLAC streams written by the flac
tool from WAVE files of Python's wave module (mono 16-bit with small
blocks, stereo 24-bit with comments and a picture).

    ZEPAudioFileFLACContentFuzz.py FOLDER
"""
import os
import subprocess
import sys
import tempfile
import wave


def wav(path, channels, width, frames):
    with wave.open(path, "wb") as writer:
        writer.setnchannels(channels)
        writer.setsampwidth(width)
        writer.setframerate(8000)
        writer.writeframes(bytes((index * 37) & 0xFF for index in range(frames * channels * width)))


def main():
    folder = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        mono = os.path.join(work, "mono.wav")
        wav(mono, 1, 2, 700)
        subprocess.run(["flac", "-s", "-f", "--no-padding", "--blocksize=192", "-o", os.path.join(folder, "mono"), mono], check=True)
        stereo = os.path.join(work, "stereo.wav")
        wav(stereo, 2, 3, 300)
        cover = os.path.join(work, "cover.png")
        with open(cover, "wb") as image:
            image.write(b"\x89PNG\r\n\x1a\n" + bytes(24))
        subprocess.run(["flac", "-s", "-f", "--no-padding", "--blocksize=256", "-T", "TITLE=seed", "-T", "COMMENT=a=b",
                        "--picture=3|image/png||1x1x24|" + cover, "-o", os.path.join(folder, "stereo"), stereo],
                       check=True)


if __name__ == "__main__":
    main()
