#!/usr/bin/env python3
"""Seeds for the WAVE reader fuzzer: small WAVE files written by Python's
wave module, with the chunks the reader turns into labels and metadata
(cue, LIST/adtl, smpl, inst, regn, bext, cart, acid, strc, axml,
LIST/INFO) added after it, an extensible float header and a streamed
file whose sizes say 0xFFFFFFFF.

    ZEPAudioFileWAVEContentFuzz.py FOLDER
"""
import io
import os
import struct
import sys
import wave


def pcm(channels, width, frames):
    out = io.BytesIO()
    with wave.open(out, "wb") as writer:
        writer.setnchannels(channels)
        writer.setsampwidth(width)
        writer.setframerate(8000)
        writer.writeframes(bytes((index * 7) & 0xFF for index in range(frames * channels * width)))
    return out.getvalue()


def chunk(code, data):
    return code + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) % 2 else b"")


def with_chunks(wav, *chunks):
    body = wav[12:] + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) + 4) + b"WAVE" + body


def main():
    folder = sys.argv[1]
    plain = pcm(2, 2, 40)
    cue = struct.pack("<I", 2) + struct.pack("<II4sIII", 1, 4, b"data", 0, 0, 4) + struct.pack(
        "<II4sIII", 2, 0, b"data", 0, 0, 9)
    adtl = b"adtl" + chunk(b"labl", struct.pack("<I", 1) + b"one\x00") + chunk(
        b"ltxt", struct.pack("<II4sHHHH", 2, 5, b"rgn ", 0, 0, 0, 0))
    smpl = struct.pack("<9I", 0, 0, 125000, 60, 0, 0, 0, 1, 0) + struct.pack("<6I", 1, 0, 2, 20, 0, 0)
    regn = struct.pack("<Q", 1) + b"\x00" * 12 + struct.pack("<QQ", 1, 10) + b"\x00" * 24 + b"\x04name" + b"\x00" * 23
    bext = b"desc".ljust(256, b"\x00") + b"orig".ljust(32, b"\x00") + b"ref".ljust(32, b"\x00") + b"2024-01-02" + \
        b"03:04:05" + struct.pack("<qH", 16000, 1) + b"\x2a" * 64 + b"\x00" * 190 + b"A=PCM\r\n"
    cart = b"0101" + b"title".ljust(64, b"\x00") * 7 + b"2024-01-02" + b"03:04:05" + b"2024-01-03" + b"04:05:06" + \
        b"\x00" * 128 + b"user".ljust(64, b"\x00") + struct.pack("<i", 1000) + b"\x00" * 340 + \
        b"http://x".ljust(1024, b"\x00") + b"tags"
    acid = struct.pack("<IHhIIHHf", 2, 62, -32768, 0, 8, 4, 4, 120.0)
    strc = struct.pack("<7I", 28, 2, 65, 5, 1, 0, 0) + struct.pack("<8I", 2, 0, 3, 0, 3, 0, 0, 0) + struct.pack(
        "<8I", 0, 0, 7, 0, 7, 0, 0, 0)
    axml = b'<ebucore:ebuCoreMain><ebucore:coreMetadata><ebucore:identifier><dc:identifier>ISRC:GB1234567890' \
        b'</dc:identifier></ebucore:identifier></ebucore:coreMetadata></ebucore:ebuCoreMain>'
    info = b"INFO" + chunk(b"INAM", b"name\x00") + chunk(b"ICRD", b"2024-01-02 03:04:05 +0100\x00")
    inst = bytes([60, 0xFE, 3, 0, 127, 1, 127])
    extensible = struct.pack("<HHIIHHHHIH14s", 0xFFFE, 1, 8000, 32000, 4, 32, 22, 32, 4, 3,
                             b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71")
    floats = struct.pack("<8f", 0.0, 0.5, -0.5, 1.0, -1.0, 0.25, 0.125, 0.0)
    seeds = {
        "plain": plain,
        "labels": with_chunks(plain, chunk(b"cue ", cue), chunk(b"LIST", adtl), chunk(b"smpl", smpl),
                              chunk(b"regn", regn), chunk(b"inst", inst)),
        "metadata": with_chunks(pcm(1, 1, 33), chunk(b"bext", bext), chunk(b"cart", cart), chunk(b"acid", acid),
                                chunk(b"strc", strc), chunk(b"axml", axml), chunk(b"LIST", info)),
        "extensible-float": b"RIFF" + struct.pack("<I", 4 + 8 + len(extensible) + 8 + len(floats)) + b"WAVE" +
        chunk(b"fmt ", extensible) + chunk(b"data", floats),
        "streamed": b"RIFF\xff\xff\xff\xffWAVE" + chunk(b"fmt ", pcm(1, 3, 1)[20:36])[:24] + b"data\xff\xff\xff\xff" +
        bytes(range(30)),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
