#!/usr/bin/env python3
"""Seeds for the audio file info fuzzer: small headers of the formats it
parses itself, written by Python's wave, aifc and sunau modules, and a
Wave64, a Sound Designer I and two CAF headers (linear PCM, and Apple
Lossless with its packet table) built with struct.

    ZEPAudioFileInfoFuzz.py FOLDER
"""
import io
import os
import struct
import sys
import warnings
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ZEPAudioFileCAFContentFuzz import caf, chunk, desc  # noqa: E402

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import aifc
    import sunau

W64_TAIL = bytes.fromhex("f3acd3118cd100c04f8edb8a")


def written(module, channels, width, frames):
    out = io.BytesIO()
    writer = module.open(out, "wb")
    writer.setnchannels(channels)
    writer.setsampwidth(width)
    writer.setframerate(8000)
    writer.writeframes(bytes((index * 7) & 0xFF for index in range(frames * channels * width)))
    writer._file = None  # the modules close the stream they were given; keep it readable
    return out.getvalue()


def w64():
    fmt = struct.pack("<HHIIHH", 1, 2, 8000, 32000, 4, 16)
    data = bytes(64)
    body = b"fmt " + W64_TAIL + struct.pack("<Q", 24 + len(fmt)) + fmt
    body += b"data" + W64_TAIL + struct.pack("<Q", 24 + len(data)) + data
    return bytes.fromhex("726966662e91cf11a5d628db04c10000") + struct.pack("<Q", 40 + len(body)) + b"wave" + W64_TAIL + body


def caf_lossless():
    # 4096 frames a packet, three packets of 7, 200 and 9 bytes (the middle
    # size in two 7-bit groups).
    description = struct.pack(">d4sIIIII", 44100.0, b"alac", 1, 0, 4096, 2, 0)
    table = struct.pack(">qqII", 3, 10000, 0, 2288) + bytes([7, 0x81, 0x48, 9])
    return caf(chunk(b"desc", description), chunk(b"pakt", table), chunk(b"data", bytes(4 + 216)))


def sound_designer_one():
    header = bytearray(1336)
    header[0:2] = b"\x05\x38"
    header[184:188] = struct.pack(">I", 64)
    header[1020:1024] = struct.pack(">I", 8000)
    header[1028:1030] = struct.pack(">H", 16)
    return bytes(header) + bytes(64)


def main():
    folder = sys.argv[1]
    seeds = {
        "wave": written(wave, 2, 2, 20),
        "aiff": written(aifc, 1, 2, 20),
        "au": written(sunau, 2, 1, 20),
        "w64": w64(),
        "sd1": sound_designer_one(),
        "caf": caf(desc(8000.0, b"lpcm", 0, 4, 2, 16), chunk(b"data", bytes(4 + 64))),
        "caf-alac": caf_lossless(),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
