#!/usr/bin/env python3
"""Runs one libFuzzer program from seeds made now.

    fuzz_run.py PROGRAM [--corpus FOLDER] [libFuzzer option ...]

The seeds come from fuzz_seeds/<program name>.py next to this script, which
writes them into the folder it is given; a program without one starts from
nothing. Without --corpus the corpus is a fresh temporary folder, so a run
with -runs and -seed tries the same inputs every time; with it, the folder
keeps what the fuzzer finds for the next run. An input that fails is kept
as fuzz-artifacts/<program name>-crash-... in the current folder.
"""
import argparse
import os
import subprocess
import sys
import tempfile


def make_seeds(name, corpus):
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz_seeds", name + ".py")
    if os.path.exists(script):
        subprocess.run([sys.executable, script, corpus], check=True)


def fuzz(program, corpus, options):
    name = os.path.basename(program)
    make_seeds(name, corpus)
    artifacts = os.path.abspath("fuzz-artifacts")
    os.makedirs(artifacts, exist_ok=True)
    command = [program, "-artifact_prefix=" + os.path.join(artifacts, name + "-"), *options, corpus]
    status = subprocess.run(command).returncode
    if status != 0:
        print(f"{name} failed; the failing input is in {artifacts}; run it again with: "
              f"{program} {os.path.join(artifacts, name + '-')}<file>", file=sys.stderr)
    return status


def main():
    parser = argparse.ArgumentParser(description=__doc__, allow_abbrev=False,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--corpus", help="a folder that keeps the corpus between runs")
    arguments, options = parser.parse_known_args()
    if arguments.corpus:
        os.makedirs(arguments.corpus, exist_ok=True)
        return fuzz(arguments.program, arguments.corpus, options)
    with tempfile.TemporaryDirectory() as corpus:
        return fuzz(arguments.program, corpus, options)


if __name__ == "__main__":
    sys.exit(main())
