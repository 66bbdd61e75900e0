#!/usr/bin/env python3
"""Seeds for the RTP packet fuzzer: well-formed RFC 3550 packets carrying
L16 and L24 audio, with and without CSRCs, a header extension and padding,
and the shapes a receiver set to another encoding must word (GStreamer's
L16 stereo packets of 1,388 bytes, which are no whole L24 stereo frames).

    ZEPRTPPacketFuzz.py FOLDER
"""
import os
import struct
import sys


def packet(payload, csrcs=0, extension_words=None, padding=0, marker=False, payload_type=96, timestamp=160000):
    first = 0x80 | (0x20 if padding else 0) | (0x10 if extension_words is not None else 0) | csrcs
    header = struct.pack("!BBHII", first, (0x80 if marker else 0) | payload_type, 4711, timestamp, 0x5EED5EED)
    header += b"".join(struct.pack("!I", 0x1000 + index) for index in range(csrcs))
    if extension_words is not None:
        header += struct.pack("!HH", 0xBEDE, extension_words) + b"\x00\x01\x02\x03" * extension_words
    tail = b"\x00" * (padding - 1) + bytes([padding]) if padding else b""
    return header + payload + tail


def main():
    folder = sys.argv[1]
    l16_stereo = b"".join(struct.pack("!hh", value, -value) for value in range(0, 4800, 100))
    l24_mono = b"".join(value.to_bytes(3, "big", signed=True) for value in range(-24, 24))
    seeds = {
        "l16-stereo": packet(l16_stereo),
        "l24-mono-marker": packet(l24_mono, marker=True, payload_type=97),
        "csrcs": packet(l16_stereo, csrcs=3),
        "extension": packet(l24_mono, extension_words=2),
        "padding": packet(l16_stereo, padding=4),
        "everything": packet(l24_mono, csrcs=15, extension_words=1, padding=1),
        # 347 frames by the timestamp modulo 8192, as the fuzz entry reads it.
        "l16-stereo-1388-bytes": packet(bytes(1388), timestamp=8192 * 20 + 347),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, "seed-" + name), "wb") as file:
            file.write(data)


if __name__ == "__main__":
    main()
