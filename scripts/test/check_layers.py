#!/usr/bin/python3
"""Refuses an include that points against the direction of the layers, or
that uses a Qt module or a library its layer does not list.

The rows are cmake/Layers.txt's, which the build reads too: there each
framework layer compiles with an include root that holds only the
folders it stands on, so most wrong includes of the framework's own
headers do not compile. What the build cannot stop is this check's: the
application's folders share one include root; Qt's include folder reaches
every module by path (<QtWidgets/QWidget>) and the shared library links
the widget modules for the ui layer; the system's include folder holds
every library's headers; tests and benchmarks see every folder.

Every include of our own headers is written by its path from a source
root, so its first folders name its layer; quoted and angle-bracket
spellings are read alike, as are comments and continued lines inside the
directive. A bare Qt header name is told by the module folder of the
installed Qt headers that holds it.

Prints each offending include and exits with 1.
"""

import dataclasses
import fnmatch
import functools
import pathlib
import re
import subprocess
import sys

TABLE = pathlib.Path(__file__).resolve().parents[2] / "cmake" / "Layers.txt"
SOURCE_ROOTS = ("core/source", "core/programs", "app/source", "core/tests", "app/tests", "bench")
# Where tests and benchmarks may name a helper beside them by its bare name.
TEST_ROOTS = ("core/tests", "app/tests", "bench")
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc"}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include(?:_next)?[ \t]*([<"])([^>"\n]*)[>"]', re.M)
QT_MODULE = re.compile(r"^Qt[A-Z][A-Za-z0-9]*$")


@dataclasses.dataclass
class Layer:
    key: str  # a folder or file below the repository; "x/*" for each folder below x
    stands_on: list[str]  # keys or key patterns
    qt: set[str]  # module names without "Qt"
    libraries: set[str]


@dataclasses.dataclass(eq=False)
class Table:
    layers: list[Layer]
    headers: dict[str, str]  # a library's header or "folder/" -> the library

    @functools.cached_property
    def our_folder_names(self) -> set[str]:
        """The first folders of the includes of ours, in every source root."""
        names = set()
        for layer in self.layers:
            rest = layer.key[len(source_root(layer.key)) + 1:]
            if rest and rest != "*":
                names.add(rest.split("/")[0])
        return names


def source_root(key: str) -> str:
    return next(root for root in SOURCE_ROOTS if key == root or key.startswith(root + "/"))


@functools.cache
def read_table(path: pathlib.Path = TABLE) -> Table:
    layers, headers = [], {}
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        kind, rest = line.split(None, 1)
        columns = [column.split() for column in rest.split("|")]
        columns = [[] if column == ["-"] else column for column in columns]
        if kind == "layer":
            (key,), stands_on, qt, libraries = columns
            root = source_root(key)
            stands_on = [entry if entry.startswith(SOURCE_ROOTS) else f"{root}/{entry}" for entry in stands_on]
            layers.append(Layer(key, stands_on, set(qt), set(libraries)))
        elif kind == "library":
            (name,), _target, names = columns
            headers.update({header: name for header in names})
        else:
            raise ValueError(f"{path}: unknown row {kind}")
    return Table(layers, headers)


@functools.cache
def folder_of(table: Table, path: str) -> tuple[str, Layer] | None:
    """The layer folder that holds PATH and its row; exact rows before patterns."""
    best = None
    for layer in table.layers:
        if layer.key.endswith("/*"):
            base = layer.key[:-2]
            rest = path[len(base) + 1:].split("/") if path.startswith(base + "/") else []
            if len(rest) < 2:
                continue
            folder = f"{base}/{rest[0]}"
        elif path == layer.key or path.startswith(layer.key + "/"):
            folder = layer.key
        else:
            continue
        exact = not layer.key.endswith("/*")
        rank = (len(folder), exact)
        if best is None or rank > best[0]:
            best = (rank, folder, layer)
    return (best[1], best[2]) if best else None


def visible_roots(table: Table, layer: Layer) -> list[str]:
    roots = [source_root(layer.key)]
    for entry in layer.stands_on:
        root = source_root(entry)
        if root not in roots:
            roots.append(root)
    return roots


def resolve(table: Table, layer: Layer, included: str) -> str | None:
    """The layer folder an include of ours names, seen from LAYER's roots."""
    for root in visible_roots(table, layer):
        found = folder_of(table, f"{root}/{included}")
        if found and found[0] != root:
            return found[0]
    return None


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


@functools.cache
def qt_header_modules(qt_headers: pathlib.Path) -> dict[str, set[str]]:
    """Each bare Qt header name -> the modules (without "Qt") that hold it."""
    modules: dict[str, set[str]] = {}
    for folder in qt_headers.iterdir():
        if folder.is_dir() and QT_MODULE.match(folder.name):
            for entry in folder.iterdir():
                if entry.is_file():
                    modules.setdefault(entry.name, set()).add(folder.name[2:])
    return modules


def qt_modules_named(included: str, bare_names: dict[str, set[str]]) -> set[str]:
    parts = included.split("/")
    if parts[0] == "qt6":
        parts = parts[1:]
    if len(parts) == 1 and parts[0] in bare_names:
        return bare_names[parts[0]]
    if parts and QT_MODULE.match(parts[0]):
        return {parts[0][2:]}
    return set()


def library_of(table: Table, included: str) -> str | None:
    if included in table.headers:
        return table.headers[included]
    first = included.split("/")[0] + "/"
    return table.headers.get(first) if "/" in included else None


def permitted(layer: Layer, own: str, target: str) -> bool:
    return target == own or any(fnmatch.fnmatchcase(target, entry) for entry in layer.stands_on)


def include_problem(table: Table, where: str, own: str, layer: Layer, quoted: bool, included: str,
                    bare_names: dict[str, set[str]], files: set[str]) -> str | None:
    parts = included.split("/")
    name = own.split("/", 2)[-1] if own.startswith(("core/source/", "app/source/")) else own
    if "." in parts or ".." in parts:
        return f"include {included} by its path from the source root"
    modules = qt_modules_named(included, bare_names)
    if modules and not modules & layer.qt:
        return f"{name} may not include {included} (Qt {', '.join(sorted(modules))} is not among its modules)"
    library = library_of(table, included)
    if library and library not in layer.libraries:
        return f"{name} may not include {included} ({library} is not among its libraries)"
    if modules or library:
        return None
    target = resolve(table, layer, included)
    if target is None:
        if parts[0] in table.our_folder_names:
            return f"{name} may not include {included}"
        if quoted:
            beside = pathlib.PurePosixPath(where).parent / included
            if len(parts) == 1 and where.startswith(TEST_ROOTS) and beside.as_posix() in files:
                return None
            return f"include \"{included}\" by its path from the source root"
        return None
    if not permitted(layer, own, target):
        return f"{name} may not include {included}"
    return None



# Literals (kept, so a "//" or "/*" inside one starts nothing) and
# comments (each read as a space, as the preprocessor does).
LEXEMES = re.compile(r"""(?<![A-Za-z0-9_])R"([^(\s]{0,16})\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|"""
                     r"""(?<![A-Za-z0-9_])'(?:\\.|[^'\\\n])*'|//[^\n]*|/\*.*?(?:\*/|\Z)""", re.S)


# A directive line with a comment in it.
COMMENTED = re.compile(r"^[ \t]*#[^\n]*/[*/]", re.M)


def without_comments(text: str) -> str:
    """TEXT as the preprocessor reads its directives: continued lines joined,
    each comment a space."""
    text = text.replace("\\\n", "")
    if not COMMENTED.search(text):
        return text
    return LEXEMES.sub(lambda m: " " if m.group(0).startswith("/") else m.group(0), text)


def checked_files(repository: pathlib.Path):
    for root in SOURCE_ROOTS:
        folder = repository / root
        if not folder.is_dir():
            continue
        for file in sorted(folder.rglob("*")):
            if not file.is_file():
                continue
            relative = file.relative_to(repository).as_posix()
            # A folder's note for its readers is no source of any layer.
            if file.name == "README.md":
                continue
            # Below the source folders every file may be included, whatever
            # its name; tests and benchmarks hold data and scripts too.
            if root.endswith("/source") or file.suffix in SOURCE_SUFFIXES:
                yield relative, file


def check(repository: pathlib.Path, qt_headers: pathlib.Path | None, table: Table | None = None) -> list[str]:
    if qt_headers is None:
        return ["Qt 6 headers not found (qtpaths6): a Qt header by its bare name cannot be told"]
    table = table or read_table()
    bare_names = qt_header_modules(qt_headers)
    files = list(checked_files(repository))
    names = {relative for relative, _ in files}
    problems = []
    for relative, file in files:
        found = folder_of(table, relative)
        if found is None:
            problems.append(f"{relative}: not in any layer of {TABLE.name}")
            continue
        own, layer = found
        text = without_comments(file.read_text(encoding="utf-8", errors="replace"))
        for delimiter, included in INCLUDE.findall(text):
            problem = include_problem(table, relative, own, layer, delimiter == '"', included.strip(), bare_names,
                                      names)
            if problem:
                problems.append(f"{relative}: {problem}")
    return problems


def main() -> int:
    repository = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = check(repository, qt_headers_folder())
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
