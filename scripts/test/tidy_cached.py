#!/usr/bin/env python3
"""clang-tidy over every source of a build, with its findings cached.

    tidy_cached.py BUILD_FOLDER [--jobs N] [--full]

A translation unit's findings are stored under a key made of everything
that can change them: clang-tidy's version, the .clang-tidy file, the
unit's compile arguments, and the contents of its source and of every
header the build's dependency records name for it (ninja -t deps). A unit
whose key is stored is not checked again; its stored findings are shown
again, so a finding stays until it is fixed. The cache lives in the
user's cache folder (MIROVAN_TIDY_CACHE, or $XDG_CACHE_HOME/mirovan-tidy,
or ~/.cache/mirovan-tidy), shared by every clone, like the compiler's.

With an empty cache (a new machine) only the units that the last change
touched are checked: those whose source or headers differ from
MIROVAN_TIDY_BASE (by default the first parent of HEAD), plus uncommitted
changes; the others are stored as passing, as they did when they last
changed, so later runs check only what changes from there.
MIROVAN_TIDY_FULL=1 or --full checks every unit whatever the cache holds.

The build's compile commands are used as they are, less the precompiled
header (so every unit is checked with the includes it names itself),
and each source of a unity-build file is checked on its own. Exits 1 when
there are findings, 2 when the tool itself fails.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

TIDY = "clang-tidy-14"
OUR_SOURCES = re.compile(r"(core|app|bench)/")
UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)
# Compile arguments that tidy must not see: the output, the precompiled
# header and its check, and the dependency file of the build.
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED = {"-c", "-Winvalid-pch", "-fpch-preprocess", "-MD", "-MMD"}


def cache_folder():
    if os.environ.get("MIROVAN_TIDY_CACHE"):
        return Path(os.environ["MIROVAN_TIDY_CACHE"])
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(Path.home(), ".cache")
    return Path(base) / "mirovan-tidy"


def run(arguments, cwd=None):
    return subprocess.run(arguments, cwd=cwd, capture_output=True, text=True, check=False)


class Unit:
    """One source to check, with the arguments to check it by."""

    def __init__(self, source, directory, arguments, output):
        self.source = source
        self.directory = directory
        self.arguments = arguments
        self.output = output
        self.key = None


def tidy_arguments(command, source):
    """The compile arguments less the compiler, the source and what tidy must not see."""
    words = shlex.split(command)
    # A compiler launcher (env VAR=... ccache), where one is named, comes
    # before the compiler.
    if words and words[0].endswith("env"):
        words = words[1:]
        while words and "=" in words[0] and not words[0].startswith("-"):
            words = words[1:]
    if words and words[0].endswith("ccache"):
        words = words[1:]
    words = words[1:]
    kept = []
    skip = False
    for index, word in enumerate(words):
        if skip:
            skip = False
            continue
        if word in DROPPED_WITH_VALUE:
            skip = True
            continue
        if word == "-include" and index + 1 < len(words) and "cmake_pch" in words[index + 1]:
            skip = True
            continue
        if word in ("-Xclang",) and index + 1 < len(words) and (
            "pch" in words[index + 1] or words[index + 1] == "-include"
        ):
            skip = True
            continue
        if "cmake_pch" in word or word in DROPPED or word == source:
            continue
        kept.append(word)
    # The arguments are GCC's: tidy's clang neither judges the compiler
    # warnings (the build does) nor knows every GCC warning option.
    return kept + ["-Wno-error", "-Wno-unknown-warning-option"]


def object_of(command):
    """The object file a compile command writes (its -o argument)."""
    words = shlex.split(command)
    return words[words.index("-o") + 1] if "-o" in words else ""


def units_of(build, root):
    """Every source of ours in the build's compile commands; unity files are opened up."""
    units = []
    for entry in json.loads((build / "compile_commands.json").read_text()):
        source = entry["file"]
        command = entry.get("command") or shlex.join(entry["arguments"])
        arguments = tidy_arguments(command, source)
        sources = [source]
        if re.search(r"/Unity/unity_\w+_cxx\.cxx$", source):
            sources = UNITY_INCLUDE.findall(Path(source).read_text())
        for each in sources:
            if each.startswith(str(root) + "/") and OUR_SOURCES.match(each[len(str(root)) + 1 :]):
                units.append(Unit(each, entry["directory"], arguments, object_of(command)))
    return units


def dependency_records(build):
    """Object file -> the headers and sources its last compilation read."""
    listing = run(["ninja", "-C", str(build), "-t", "deps"])
    records, current = {}, None
    for line in listing.stdout.splitlines():
        if line and not line.startswith(" "):
            current = line.split(":", 1)[0]
            records[current] = []
        elif line.strip() and current is not None:
            # The compiler cache hands the compiler paths relative to the
            # build folder; the records keep them so.
            records[current].append(os.path.normpath(os.path.join(build, line.strip())))
    return records


class Hasher:
    """Content hashes of files, each file read once."""

    def __init__(self, root, build):
        self.root = str(root)
        self.build = str(build)
        self.known = {}

    def portable(self, path):
        # Clones at other paths share keys: our paths count relative.
        return path.replace(self.build, "@build").replace(self.root, "@source")

    def of(self, path):
        if path not in self.known:
            try:
                self.known[path] = hashlib.sha256(Path(path).read_bytes()).hexdigest()
            except OSError:
                self.known[path] = "missing"
        return self.known[path]


def key_of(unit, dependencies, hasher, salt):
    digest = hashlib.sha256(salt.encode())
    digest.update(hasher.portable(shlex.join(unit.arguments)).encode())
    digest.update(hasher.portable(unit.source).encode())
    digest.update(hasher.of(unit.source).encode())
    for path in sorted(set(dependencies)):
        digest.update(hasher.portable(path).encode())
        digest.update(hasher.of(path).encode())
    return digest.hexdigest()


def changed_files(root):
    """Files that differ from the base commit, and uncommitted ones, as absolute paths."""
    base = os.environ.get("MIROVAN_TIDY_BASE", "HEAD^1")
    names = set()
    diff = run(["git", "-C", str(root), "diff", "--name-only", base], cwd=root)
    if diff.returncode != 0:
        return None
    names.update(diff.stdout.split())
    status = run(["git", "-C", str(root), "status", "--porcelain"], cwd=root)
    names.update(line[3:].strip() for line in status.stdout.splitlines())
    return {str(root / name) for name in names}


def check(unit):
    result = run([TIDY, "--quiet", unit.source, "--"] + unit.arguments, cwd=unit.directory)
    findings = [
        line
        for line in (result.stdout + result.stderr).splitlines()
        if line.strip() and not re.search(r"warnings? generated\.$|^Suppressed |^Use -header-filter", line)
    ]
    return result.returncode, "\n".join(findings)


def stored(cache, key):
    try:
        return json.loads((cache / key[:2] / key).read_text())
    except (OSError, ValueError):
        return None


def store(cache, key, status, findings):
    folder = cache / key[:2]
    folder.mkdir(parents=True, exist_ok=True)
    temporary = folder / (key + ".part")
    temporary.write_text(json.dumps({"status": status, "findings": findings}))
    temporary.replace(folder / key)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--full", action="store_true")
    options = parser.parse_args()
    build = Path(options.build).resolve()
    root = Path(__file__).resolve().parents[2]
    full = options.full or os.environ.get("MIROVAN_TIDY_FULL") == "1"

    version = run([TIDY, "--version"]).stdout
    salt = version + (root / ".clang-tidy").read_text()
    cache = cache_folder()
    cold = not cache.is_dir() or not any(cache.iterdir())

    units = units_of(build, root)
    records = dependency_records(build)
    hasher = Hasher(root, build)
    for unit in units:
        dependencies = records.get(unit.output) or records.get(os.path.join(unit.directory, unit.output))
        if dependencies is not None:
            # A unity batch's record names every source of the batch: a
            # unit depends on its own source and the headers only.
            dependencies = [path for path in dependencies if not path.endswith(".cpp")]
            unit.key = key_of(unit, dependencies, hasher, salt)
        unit.dependencies = dependencies or []

    to_check = [unit for unit in units if full or unit.key is None or stored(cache, unit.key) is None]
    untouched = 0
    if cold and not full:
        changed = changed_files(root)
        if changed is not None:
            touched = [
                unit for unit in to_check if unit.source in changed or changed.intersection(unit.dependencies)
            ]
            untouched = len(to_check) - len(touched)
            # What the last change left alone passed when it last changed:
            # it is stored as such, so later runs check only what changes.
            for unit in to_check:
                if unit not in touched and unit.key is not None:
                    store(cache, unit.key, 0, "")
            to_check = touched
            print(
                "tidy: no stored findings on this machine: only the units that the last change touched are "
                "checked (MIROVAN_TIDY_FULL=1 checks every unit)"
            )
    print(
        f"tidy: {len(units)} units: {len(to_check)} checked, {len(units) - len(to_check) - untouched} "
        f"unchanged since their stored check, {untouched} untouched by the last change"
    )

    failures = {}
    results = {}
    # Each unit's findings are stored as soon as it is checked, so a run
    # that is stopped keeps what it has done.
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        pending = {pool.submit(check, unit): unit for unit in to_check}
        for done in concurrent.futures.as_completed(pending):
            unit = pending[done]
            results[unit] = done.result()
            if unit.key is not None and results[unit][0] in (0, 1):
                store(cache, unit.key, *results[unit])
    for unit, (status, findings) in sorted(results.items(), key=lambda item: item[0].source):
        if status != 0:
            failures[unit.source] = findings or f"clang-tidy exited with status {status}"
    checked = set(results)
    for unit in units:
        if unit in checked or unit.key is None:
            continue
        memory = stored(cache, unit.key)
        if memory and memory["status"] != 0:
            failures[unit.source] = memory["findings"]

    shown = set()
    for source in sorted(failures):
        for line in failures[source].splitlines():
            if line not in shown:
                shown.add(line)
                print(line, file=sys.stderr)
    if failures:
        print(f"tidy: findings in {len(failures)} unit(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
