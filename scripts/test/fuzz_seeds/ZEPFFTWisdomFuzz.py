#!/usr/bin/env python3
"""Seeds for the FFT wisdom file fuzzer: wisdom written by FFTW's own
fftwf-wisdom tool (the system's wisdom left out) for the transforms the
framework plans: real forward and backward, out of place, at 16 and 1024
samples.

    ZEPFFTWisdomFuzz.py FOLDER
"""
import os
import subprocess
import sys

# The file is checked whole against a regular expression (Qt's, which the
# fuzzer does not see) before FFTW's own reader (not instrumented) takes
# it, so a seed that reaches the end reaches no more coverage than one
# refused at its first line.
UNSEEN_CHECK = True


def main():
    folder = sys.argv[1]
    subprocess.run(["fftwf-wisdom", "-n", "-m", "-o", os.path.join(folder, "wisdom"), "rof16", "rob16", "rof1024"],
                   check=True)


if __name__ == "__main__":
    main()
