#!/usr/bin/env python3
"""Seeds for the MIDI byte parser fuzzer: streams of well-formed messages
made by mido (channel, system common, real-time, system exclusive, time
code and sample dump messages). The first byte of each seed is the packet
size the fuzz entry splits the rest into.

    ZEPMIDIByteParserFuzz.py FOLDER
"""
import os
import sys

import mido


def stream(messages):
    return b"".join(bytes(message.bytes()) for message in messages)


def main():
    folder = sys.argv[1]
    channel = [
        mido.Message("note_on", channel=9, note=60, velocity=100),
        mido.Message("note_on", channel=9, note=60, velocity=0),
        mido.Message("control_change", channel=1, control=7, value=90),
        mido.Message("pitchwheel", channel=2, pitch=-100),
        mido.Message("program_change", program=3),
        mido.Message("aftertouch", value=5),
        mido.Message("polytouch", note=1, value=2),
    ]
    system = [
        mido.Message("quarter_frame", frame_type=3, frame_value=9),
        mido.Message("songpos", pos=1000),
        mido.Message("song_select", song=4),
        mido.Message("tune_request"),
        mido.Message("clock"),
        mido.Message("start"),
        mido.Message("stop"),
    ]
    full_frame = mido.Message("sysex", data=[0x7F, 0x7F, 0x01, 0x01, 0x2A, 0x14, 0x1E, 0x18])
    header = mido.Message("sysex", data=[0x7E, 0x00, 0x01, 0x05, 0x00, 0x10, 0x13, 0x31, 0x01]
                          + [0x00] * 9 + [0x7F])
    data = [0x7E, 0x00, 0x02, 0x01] + [index for index in range(120)]
    checksum = 0
    for value in data:
        checksum ^= value
    packet = mido.Message("sysex", data=data + [checksum])
    handshake = mido.Message("sysex", data=[0x7E, 0x00, 0x7F, 0x01])
    seeds = {
        "channel": bytes([3]) + stream(channel),
        "system": bytes([1]) + stream(system),
        "sysex": bytes([7]) + stream([mido.Message("sysex", data=[0x41, 0x10, 0x42]), full_frame]),
        "sample-dump": bytes([31]) + stream([header, packet, handshake]),
        "mixed": bytes([5]) + stream(channel[:2] + [full_frame] + system[:3]),
    }
    for name, content in seeds.items():
        with open(os.path.join(folder, name), "wb") as output:
            output.write(content)


if __name__ == "__main__":
    main()
