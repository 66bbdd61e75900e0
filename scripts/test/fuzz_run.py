#!/usr/bin/env python3
"""Runs one libFuzzer program from seeds made now.

    fuzz_run.py PROGRAM [--corpus FOLDER] [libFuzzer option ...]

The seeds come from fuzz_seeds/<program name>.py next to this script, which
writes them into the folder it is given; a program without one fails.
Without --corpus the corpus is a fresh temporary folder, so a run with
-runs and -seed tries the same inputs every time; with it, the folder keeps
what the fuzzer finds for the next run. An input that fails is kept as
fuzz-artifacts/<program name>-crash-... in the current folder.

The run also fails when the seeds do not reach well beyond what an empty
input reaches (the coverage libFuzzer reports once it has run the corpus,
against that of a run from nothing): seeds that stop at a header leave the
fuzzer guessing at the whole format. A seed script whose format has no
header, so that an empty input already takes every path, says so with a
line "HEADERLESS = True"; one whose whole input is checked by code the
fuzzer cannot see (a pattern of Qt's regular expressions, then a library's
own reader), so that coverage cannot tell how far the seeds reach, says so
with a line "UNSEEN_CHECK = True" and the reason beside it.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# The seeds must reach this many times the coverage of an empty input, or
# this many edges more (an entry whose program covers much before its first
# input, setting up Qt and the application's registries, cannot grow by a
# factor).
COVERAGE_FACTOR = 1.5
COVERAGE_MARGIN = 100


def seed_script(name):
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz_seeds", name + ".py")


def make_seeds(name, corpus):
    script = seed_script(name)
    if not os.path.exists(script):
        sys.exit(f"{name} has no seed script {script}: every fuzz entry starts from real inputs")
    subprocess.run([sys.executable, script, corpus], check=True)


def is_exempt_from_reach(name):
    """Whether the seed script says coverage cannot measure how far its seeds reach."""
    with open(seed_script(name), encoding="utf-8") as script:
        return re.search(r"^(HEADERLESS|UNSEEN_CHECK) = True", script.read(), re.MULTILINE) is not None


def initial_coverage(output):
    """The coverage libFuzzer reports once it has run its corpus; None when it did not say."""
    found = re.search(r"INITED cov: (\d+)", output)
    return int(found.group(1)) if found else None


def empty_input_coverage(program):
    with tempfile.TemporaryDirectory() as nothing:
        run = subprocess.run([program, "-runs=0", nothing], capture_output=True, text=True)
    return initial_coverage(run.stderr)


def check_seeds_reach(name, seeded, empty):
    if seeded is None or empty is None:
        print(f"{name}: libFuzzer reported no coverage to compare the seeds with", file=sys.stderr)
        return 1
    print(f"{name}: the seeds reach coverage {seeded}, an empty input {empty}", file=sys.stderr)
    if seeded < COVERAGE_FACTOR * empty and seeded < empty + COVERAGE_MARGIN:
        print(f"{name}: the seeds reach too little beyond an empty input", file=sys.stderr)
        return 1
    return 0


def fuzz(program, corpus, options):
    name = os.path.basename(program)
    make_seeds(name, corpus)
    artifacts = os.path.abspath("fuzz-artifacts")
    os.makedirs(artifacts, exist_ok=True)
    command = [program, "-artifact_prefix=" + os.path.join(artifacts, name + "-"), *options, corpus]
    run = subprocess.run(command, stderr=subprocess.PIPE, text=True, errors="replace")
    sys.stderr.write(run.stderr)
    if run.returncode != 0:
        print(f"{name} failed; the failing input is in {artifacts}; run it again with: "
              f"{program} {os.path.join(artifacts, name + '-')}<file>", file=sys.stderr)
        return run.returncode
    # Runs in several processes report their coverage otherwise.
    if any(option.startswith(("-fork", "-jobs", "-workers")) for option in options) or is_exempt_from_reach(name):
        return 0
    return check_seeds_reach(name, initial_coverage(run.stderr), empty_input_coverage(program))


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
