#!/usr/bin/env python3
"""Seeds for the Sound Designer II reader fuzzer: files libsndfile's
sndfile-convert writes from WAVE files made by Python's wave module (mono
8-bit and stereo 16-bit), each as the entry takes it: the resource fork's
length (4 bytes, big-endian), the fork (sndfile-convert puts it in an
AppleDouble file beside the data) and the data.

    ZEPAudioFileSDIIContentFuzz.py FOLDER
"""
import os
import struct
import subprocess
import sys
import tempfile
import wave


def sound_designer_two(work, channels, width, frames, options=()):
    source = os.path.join(work, "source.wav")
    with wave.open(source, "wb") as writer:
        writer.setnchannels(channels)
        writer.setsampwidth(width)
        writer.setframerate(44100)
        writer.writeframes(bytes((index * 37) & 0xFF for index in range(frames * channels * width)))
    target = os.path.join(work, "sound.sd2")
    subprocess.run(["/usr/bin/sndfile-convert", *options, source, target], check=True, capture_output=True)
    with open(os.path.join(work, "._sound.sd2"), "rb") as sidecar:
        fork = sidecar.read()
    with open(target, "rb") as data:
        samples = data.read()
    for made in (source, target, os.path.join(work, "._sound.sd2")):
        os.remove(made)
    return struct.pack(">I", len(fork)) + fork + samples


def main():
    folder = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        seeds = {"sd2-mono": sound_designer_two(work, 1, 2, 300),
                 "sd2-stereo": sound_designer_two(work, 2, 2, 300),
                 "sd2-24bit": sound_designer_two(work, 2, 2, 200, ["-pcm24"])}
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
