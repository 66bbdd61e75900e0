#!/usr/bin/env python3
"""Seeds for the VOX reader fuzzer: Dialogic ADPCM files SoX writes from a
sine and from noise.

    ZEPAudioFileVOXContentFuzz.py FOLDER
"""
import os
import subprocess
import sys

# Every byte is a sample: an empty input already takes the reader's every
# path, so the seeds cannot reach beyond it (scripts/test/fuzz_run.py).
HEADERLESS = True


def main():
    folder = sys.argv[1]
    for name, synth in {"vox-sine": ["sine", "440"], "vox-noise": ["whitenoise"]}.items():
        subprocess.run(["/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-t", "vox", os.path.join(folder, name),
                        "synth", "0.05", *synth], check=True)


if __name__ == "__main__":
    main()
