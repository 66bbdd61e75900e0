#!/usr/bin/env python3
"""Seeds for the XML parser fuzzer: documents written by Python's
xml.etree.ElementTree and xml.dom.minidom over the elements the entry
names (dictionaries TRACK and e, lists TRACK_LIST and list, ignored skip):
nesting, attributes, text with entities, CDATA, comments and processing
instructions; and one whose document type declares entities that refer
to one another.

    ZEPXMLParserFuzz.py FOLDER
"""
import os
import sys
import xml.dom.minidom
import xml.etree.ElementTree as ET


def tracks():
    root = ET.Element("ROOT", version="2")
    listed = ET.SubElement(root, "TRACK_LIST")
    for index in range(3):
        track = ET.SubElement(listed, "TRACK", index=str(index))
        ET.SubElement(track, "NAME").text = "Track <%d> & more" % index
        ET.SubElement(track, "GAIN").text = str(index * 0.5)
        ET.SubElement(track, "skip").text = "ignored"
    ET.SubElement(root, "Title").text = "caf\u00e9 \u266b"
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="utf-8")


def nested():
    document = xml.dom.minidom.Document()
    root = document.createElement("e")
    document.appendChild(root)
    document.insertBefore(document.createProcessingInstruction("style", "type='x'"), root)
    root.appendChild(document.createComment(" a comment "))
    items = document.createElement("list")
    root.appendChild(items)
    for text in ("one", "two"):
        entry = document.createElement("e")
        key = document.createElement("Key")
        key.appendChild(document.createCDATASection(text + " <raw>"))
        entry.appendChild(key)
        items.appendChild(entry)
    empty = document.createElement("Empty")
    root.appendChild(empty)
    return document.toxml(encoding="utf-8")


def entities():
    root = ET.Element("list")
    for text in ("&one;", "&two; and &one;"):
        ET.SubElement(root, "e").text = text
    body = ET.tostring(root, encoding="unicode").replace("&amp;", "&")
    declarations = '<!DOCTYPE list [<!ENTITY one "first"><!ENTITY two "&one;, &one; again">]>'
    return ('<?xml version="1.0"?>\n' + declarations + body).encode()


def main():
    folder = sys.argv[1]
    for name, data in {"tracks": tracks(), "nested": nested(), "entities": entities()}.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
