#!/usr/bin/python3
"""Refuses an include that points against the direction of the layers.

The framework's topic folders stand on one another one way (foundation at
the bottom); the application stands on the framework, and its meter
framework stands below the application's top-level folders. Every quoted
include is written by its path from a source root, so its first folder
names its layer. Prints each offending include and exits with 1.
"""

import pathlib
import re
import sys

# folder -> the folders its files may include (besides their own)
CORE = {
    "foundation": set(),
    "audio": {"foundation"},
    "graph": {"foundation", "audio"},
    "devices": {"foundation", "audio", "graph"},
    "units": {"foundation", "audio", "graph"},
    "ui": {"foundation"},
}
CORE_ALL = set(CORE)
METERS_BASE = CORE_ALL | {"widgets"}
APP = {
    "widgets": CORE_ALL,
    "meters/settings": METERS_BASE,
    "meters/model": METERS_BASE | {"meters/settings"},
    "meters/filters": METERS_BASE | {"meters/settings", "meters/model"},
    "meters/layers": METERS_BASE | {"meters/settings", "meters/model"},
    "meters/window": METERS_BASE | {"meters/settings", "meters/model", "meters/layers"},
}
METERS_FRAMEWORK = set(APP) - {"widgets"}
# A meter family stands on the meter framework, never on another family.
FAMILY = METERS_BASE | METERS_FRAMEWORK
# The application's top-level folders work together: the delegate builds
# the stream, the player and the panels, and they reach back to it.
TOP = {"application", "stream", "player", "preferences", "assistant"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path: str) -> str:
    parts = path.split("/")
    if parts[0] == "meters" and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0] if len(parts) > 1 else ""


def allowed(root: str, layer: str) -> set[str] | None:
    """The layers a file of ROOT/LAYER may include; None: anything of its root."""
    if root == "core":
        return CORE.get(layer, set())
    if layer in APP:
        return APP[layer]
    if layer.startswith("meters/"):
        return FAMILY
    if layer in TOP or layer == "":
        return None
    return set()


def check(repository: pathlib.Path) -> list[str]:
    problems = []
    for root in ("core", "app"):
        source = repository / root / "source"
        for file in sorted(source.rglob("*")):
            if file.suffix not in (".h", ".cpp"):
                continue
            relative = file.relative_to(source).as_posix()
            layer = layer_of(relative)
            permitted = allowed(root, layer)
            if root == "core" and layer not in CORE:
                problems.append(f"{root}/source/{relative}: '{layer}' is not a framework layer")
                continue
            for included in INCLUDE.findall(file.read_text(encoding="utf-8")):
                target = layer_of(included)
                if "/" not in included:
                    problems.append(f"{root}/source/{relative}: include \"{included}\" by its path from the source root")
                elif target == layer:
                    continue
                elif root == "core" and target not in CORE:
                    problems.append(f"{root}/source/{relative}: the framework includes \"{included}\"")
                elif permitted is not None and target not in permitted:
                    problems.append(f"{root}/source/{relative}: {layer} may not include \"{included}\"")
    return problems


def main() -> int:
    repository = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = check(repository)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
