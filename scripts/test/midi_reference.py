#!/usr/bin/python3
"""MIDI byte streams made by mido, the reference the MIDI parser is held to.

Prints one JSON list: for every message its mido type, its fields as mido
reads them (channels 0 to 15, pitch -8192 to 8191) and its bytes. The
messages cover every type mido knows, at the edges of their fields and at
random values from a fixed seed, so a run repeats.
"""

import json
import random

import mido

EDGES = [
    mido.Message("note_on", channel=0, note=0, velocity=1),
    mido.Message("note_on", channel=15, note=127, velocity=127),
    mido.Message("note_on", channel=9, note=60, velocity=0),
    mido.Message("note_off", channel=3, note=64, velocity=0),
    mido.Message("polytouch", channel=5, note=61, value=99),
    mido.Message("control_change", channel=0, control=7, value=127),
    mido.Message("program_change", channel=12, program=0),
    mido.Message("aftertouch", channel=2, value=127),
    mido.Message("pitchwheel", channel=1, pitch=-8192),
    mido.Message("pitchwheel", channel=1, pitch=0),
    mido.Message("pitchwheel", channel=1, pitch=8191),
    mido.Message("sysex", data=[0x41, 0x10, 0x42]),
    mido.Message("sysex", data=[0x00, 0x20, 0x33, 0x01, 0x02]),
    mido.Message("sysex", data=[0x7F, 0x7F, 0x01, 0x01, 0x2A, 0x14, 0x1E, 0x18]),
    mido.Message("sysex", data=[0x7E, 0x00, 0x7F, 0x05]),
    mido.Message("sysex", data=[]),
    mido.Message("quarter_frame", frame_type=7, frame_value=15),
    mido.Message("songpos", pos=16383),
    mido.Message("song_select", song=127),
    mido.Message("tune_request"),
    mido.Message("clock"),
    mido.Message("start"),
    mido.Message("continue"),
    mido.Message("stop"),
    mido.Message("active_sensing"),
    mido.Message("reset"),
]


def random_message(rng):
    kind = rng.choice(["note_on", "note_off", "polytouch", "control_change", "program_change", "aftertouch",
                       "pitchwheel", "sysex", "quarter_frame", "songpos", "song_select"])
    channel = rng.randrange(16)
    if kind in ("note_on", "note_off"):
        return mido.Message(kind, channel=channel, note=rng.randrange(128), velocity=rng.randrange(128))
    if kind == "polytouch":
        return mido.Message(kind, channel=channel, note=rng.randrange(128), value=rng.randrange(128))
    if kind == "control_change":
        return mido.Message(kind, channel=channel, control=rng.randrange(128), value=rng.randrange(128))
    if kind == "program_change":
        return mido.Message(kind, channel=channel, program=rng.randrange(128))
    if kind == "aftertouch":
        return mido.Message(kind, channel=channel, value=rng.randrange(128))
    if kind == "pitchwheel":
        return mido.Message(kind, channel=channel, pitch=rng.randrange(-8192, 8192))
    if kind == "sysex":
        # A manufacturer's own message (IDs 01 to 7D), so the class is the plain one.
        return mido.Message(kind, data=[rng.randrange(1, 0x7E)] + [rng.randrange(128) for _ in range(rng.randrange(40))])
    if kind == "quarter_frame":
        return mido.Message(kind, frame_type=rng.randrange(8), frame_value=rng.randrange(16))
    if kind == "songpos":
        return mido.Message(kind, pos=rng.randrange(16384))
    return mido.Message(kind, song=rng.randrange(128))


def main():
    rng = random.Random(45)
    messages = EDGES + [random_message(rng) for _ in range(400)]
    rows = []
    for message in messages:
        fields = {key: value for key, value in vars(message).items() if key not in ("type", "time")}
        if "data" in fields:
            fields["data"] = list(fields["data"])
        rows.append({"type": message.type, "fields": fields, "bytes": message.bytes()})
    print(json.dumps(rows))


if __name__ == "__main__":
    main()
