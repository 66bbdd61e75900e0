#!/usr/bin/env python3
"""Seeds for the settings number field's text fuzzer: numbers as people
type and paste them (signs, decimals, exponents, spaces, a unit), each
written by Python's own number formatting.

    SettingNumberTextFuzz.py FOLDER
"""
import os
import sys

TEXTS = [str(-12.5), format(48000, ","), "%.3e" % 0.000125, " 440 ", "%+d" % -6, repr(1 / 3), "-0", "1e308",
         "20 Hz", "\u22123.5", "0x10", "nan"]


def main():
    folder = sys.argv[1]
    for index, text in enumerate(TEXTS):
        with open(os.path.join(folder, "number%d" % index), "wb") as seed:
            seed.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
