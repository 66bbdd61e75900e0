#!/usr/bin/python3
"""Refuses an include that points against the direction of the layers.

The framework's topic folders stand on one another one way (foundation at
the bottom); the application stands on the framework, its meter framework
below its families, and those below the application's top-level folders,
which stand on one another one way too. Every include of our own headers
is written by its path from a source root, so its first folder names its
layer; quoted and angle-bracket spellings are read alike.

The build keeps Qt Gui, Widgets and OpenGL away from the framework's lower
layers only as far as bare header names go: Qt Core's include folder also
reaches every other module by path (<QtWidgets/QWidget>), and the shared
library links those modules for the ui layer, so such an include would
compile and link. This check refuses both spellings below ui; a bare name
is told by the module folder of the installed Qt headers that holds it.

Prints each offending include and exits with 1.
"""

import pathlib
import re
import subprocess
import sys

# folder -> the folders its files may include (besides their own)
CORE = {
    "foundation": set(),
    "audio": {"foundation"},
    "graph": {"foundation", "audio"},
    "devices": {"foundation", "audio", "graph"},
    "units": {"foundation", "audio", "graph"},
    # Signal processors and generators, and the modules they wrap.
    "processors": {"foundation", "audio", "graph"},
    # Audio files: formats, chunks, labels, the read facade.
    "files": {"foundation", "audio", "graph"},
    "ui": {"foundation"},
    # Views that edit framework objects; units find them through a registry.
    "editors": {"foundation", "audio", "graph", "units", "ui"},
    # MIDI messages, endpoints and controller; the host clock is the devices'.
    "midi": {"foundation", "audio", "graph", "devices"},
    # The message pipe and service discovery; the database wrapper.
    "network": {"foundation"},
    "database": {"foundation"},
    # Arrangement editing: assets, edits, channels and their rendering.
    "arrangement": {"foundation", "audio", "graph", "files"},
}
CORE_ALL = set(CORE)
# The framework layers that may use the Qt modules below.
CORE_WITH_WIDGETS = {"ui", "editors"}
QT_GUI_MODULES = {"QtGui", "QtWidgets", "QtOpenGL", "QtOpenGLWidgets"}

METERS_BASE = CORE_ALL | {"widgets"}
APP = {
    "widgets": CORE_ALL,
    "meters/settings": METERS_BASE,
    "meters/model": METERS_BASE | {"meters/settings"},
    "meters/filters": METERS_BASE | {"meters/settings", "meters/model"},
    "meters/layers": METERS_BASE | {"meters/settings", "meters/model"},
    "meters/window": METERS_BASE | {"meters/settings", "meters/model", "meters/layers"},
    # What several families measure and show with: the level road, its
    # bindings, the dial and the scrolling history view controllers.
    "meters/measure": METERS_BASE | {"meters/settings", "meters/model", "meters/filters", "meters/layers",
                                     "meters/window"},
}
METERS_FRAMEWORK = set(APP) - {"widgets"}
# A meter family stands on the meter framework, never on another family.
FAMILY = METERS_BASE | METERS_FRAMEWORK
# The application's top-level folders stand on everything above (the meter
# families included) and on one another in this order: the application
# makes the stream, the player and the panels and hands them what they
# need, so none of them reaches back.
TOP = {
    "stream": set(),
    "player": {"stream"},
    "preferences": {"stream", "player"},
    "assistant": {"stream", "player"},
    "application": {"stream", "player", "preferences", "assistant"},
}
APP_FOLDERS = {"widgets", "meters"} | set(TOP)

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include(?:_next)?[ \t]*([<"])([^>"\n]*)[>"]', re.M)


def layer_of(path: str) -> str:
    parts = path.split("/")
    if parts[0] == "meters" and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0] if len(parts) > 1 else ""


def qt_headers_folder() -> pathlib.Path | None:
    """The installed Qt 6 headers (the folder that holds QtCore, QtGui ...)."""
    try:
        answer = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_HEADERS"], capture_output=True, text=True,
                                check=False)
        candidates = [pathlib.Path(answer.stdout.strip())] if answer.returncode == 0 else []
    except OSError:
        candidates = []
    candidates += sorted(pathlib.Path("/usr/include").glob("*/qt6"))
    for folder in candidates:
        if (folder / "QtWidgets" / "QWidget").is_file():
            return folder
    return None


def gui_header_names(qt_headers: pathlib.Path) -> set[str]:
    """Header names of the Qt modules kept above the framework's lower layers."""
    names = set()
    for module in QT_GUI_MODULES:
        folder = qt_headers / module
        if folder.is_dir():
            names |= {entry.name for entry in folder.iterdir() if entry.is_file()}
    return names


def permitted(root: str, layer: str, target: str) -> bool:
    """Whether a file of ROOT/LAYER may include a header of layer TARGET."""
    if target == layer:
        return True
    if root == "core":
        return target in CORE.get(layer, set())
    if layer == "":
        return True  # the program's main
    if layer in APP:
        return target in APP[layer]
    if layer.startswith("meters/"):
        return target in FAMILY
    if layer in TOP:
        return target in TOP[layer] or target in METERS_BASE or target.startswith("meters/")
    return False


def include_problem(root: str, layer: str, quoted: bool, included: str, gui_headers: set[str]) -> str | None:
    parts = included.split("/")
    if "." in parts or ".." in parts:
        return f"include {included} by its path from the source root"
    if root == "core" and layer not in CORE_WITH_WIDGETS:
        if QT_GUI_MODULES & set(parts) or (len(parts) == 1 and included in gui_headers):
            return f"{layer} may not include {included} (Qt Gui, Widgets and OpenGL stay in ui and above)"
    ours = parts[0] in CORE_ALL or parts[0] in APP_FOLDERS
    if not ours:
        if quoted:
            return f"include \"{included}\" by its path from the source root"
        return None
    target = layer_of(included)
    if root == "core" and target not in CORE:
        return f"the framework includes {included}"
    if not permitted(root, layer, target):
        return f"{layer} may not include {included}"
    return None


def check(repository: pathlib.Path, qt_headers: pathlib.Path | None) -> list[str]:
    if qt_headers is None:
        return ["Qt 6 headers not found (qtpaths6): a widget header by its bare name cannot be told"]
    gui_headers = gui_header_names(qt_headers)
    problems = []
    for root in ("core", "app"):
        source = repository / root / "source"
        for file in sorted(source.rglob("*")):
            if not file.is_file():
                continue
            relative = file.relative_to(source).as_posix()
            where = f"{root}/source/{relative}"
            layer = layer_of(relative)
            if root == "core" and layer not in CORE:
                problems.append(f"{where}: '{layer}' is not a framework layer")
                continue
            # Every file, whatever its name ends with, may be included. A
            # backslash at the end of a line continues a directive.
            text = file.read_text(encoding="utf-8", errors="replace").replace("\\\n", "")
            for delimiter, included in INCLUDE.findall(text):
                problem = include_problem(root, layer, delimiter == '"', included.strip(), gui_headers)
                if problem:
                    problems.append(f"{where}: {problem}")
    return problems


def main() -> int:
    repository = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = check(repository, qt_headers_folder())
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
