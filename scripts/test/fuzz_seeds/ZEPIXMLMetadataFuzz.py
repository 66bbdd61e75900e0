#!/usr/bin/env python3
"""Seeds for the iXML reader fuzzer: iXML documents written by Python's
xml.etree.ElementTree, with the project fields, a take type, a broadcast
wave copy, tracks, a history and sync points (one of each location type,
one past 32 bits).

    ZEPIXMLMetadataFuzz.py FOLDER
"""
import os
import sys
import xml.etree.ElementTree as ET


def element(parent, name, text=None):
    made = ET.SubElement(parent, name)
    if text is not None:
        made.text = str(text)
    return made


def sync_point(parent, position, kind, comment, duration=0):
    point = element(parent, "SYNC_POINT")
    element(point, "SYNC_POINT_TYPE", kind)
    element(point, "SYNC_POINT_FUNCTION", "SLATE_GENERIC")
    element(point, "SYNC_POINT_COMMENT", comment)
    element(point, "SYNC_POINT_LOW", position & 0xFFFFFFFF)
    element(point, "SYNC_POINT_HIGH", position >> 32)
    element(point, "SYNC_POINT_EVENT_DURATION", duration)


def document(points):
    root = ET.Element("BWFXML")
    element(root, "IXML_VERSION", "2.10")
    for name, text in (("PROJECT", "Feature & co"), ("SCENE", "12A"), ("TAPE", "T1"), ("TAKE", 3),
                       ("CIRCLED", "TRUE"), ("TAKE_TYPE", "DEFAULT,WILD_TRACK"), ("NOTE", "wind <low>")):
        element(root, name, text)
    speed = element(root, "SPEED")
    element(speed, "TIMECODE_RATE", "25/1")
    element(speed, "FILE_SAMPLE_RATE", 48000)
    history = element(root, "HISTORY")
    element(history, "ORIGINAL_FILENAME", "take.wav")
    tracks = element(root, "TRACK_LIST")
    element(tracks, "TRACK_COUNT", 2)
    for index in (1, 2):
        track = element(tracks, "TRACK")
        element(track, "CHANNEL_INDEX", index)
        element(track, "NAME", "Boom" if index == 1 else "Lav")
    bext = element(root, "BEXT")
    for name, text in (("BWF_DESCRIPTION", "scene 12"), ("BWF_ORIGINATOR", "recorder"),
                       ("BWF_ORIGINATION_DATE", "2024-05-17"), ("BWF_ORIGINATION_TIME", "12:30:45"),
                       ("BWF_TIME_REFERENCE_LOW", 48000), ("BWF_TIME_REFERENCE_HIGH", 1),
                       ("BWF_CODING_HISTORY", "A=PCM,F=48000,W=24,M=stereo")):
        element(bext, name, text)
    if points:
        listed = element(root, "SYNC_POINT_LIST")
        element(listed, "SYNC_POINT_COUNT", 3)
        sync_point(listed, 48000, "RELATIVE", "clap")
        sync_point(listed, 96000, "ABSOLUTE", "slate", 4800)
        sync_point(listed, (1 << 32) + 5, "RELATIVE", "far")
    user = element(root, "USER")
    user.text = "free text"
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="utf-8")


def main():
    folder = sys.argv[1]
    for name, data in {"ixml": document(True), "ixml-without-points": document(False)}.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
