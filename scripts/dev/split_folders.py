#!/usr/bin/python3
"""Moves files into topic sub-folders as a map says, and rewrites every
path that names a moved file.

The map (split_folders.map beside this script by default) holds one line
per file, "old -> new", each a path below the repository, grouped under a
"[folder] what lives there" line for the sub-folder they move into. A line
whose two paths are the same keeps its file where it is (tests of a whole
folder, fixtures its sub-folders share).

The script
- `git mv`s each file of the map; a source that no longer exists is
  skipped (already moved, or removed since the map was written);
- rewrites each moved file's path wherever it is named: includes, CMake
  files, scripts and notes, whether written from the repository
  ("core/source/files/X.h"), from its source root ("files/X.h", as includes
  write it) or from a folder between ("source/files/X.cpp"); also without
  its extension ("files/X"); and an include of a file beside it by bare
  name ("X.h") when the two no longer share a folder;
- sorts the includes of every C++ file it changed (clang-format);
- writes each source sub-folder's README.md from its "[folder]" line, and
  the list of sub-folders in the note of the folder above it;
- reports the files left directly in a split folder that the map does not
  place, so they can be placed by hand, and every include of ours that
  names no file.

Running it again changes nothing: moved files are skipped, and no new path
contains an old one.

    scripts/dev/split_folders.py [--map FILE] [--dry-run]
"""

import argparse
import dataclasses
import pathlib
import re
import subprocess
import sys

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
SOURCE_ROOTS = ("core/source", "app/source", "core/tests", "app/tests", "bench")
# Where names of moved files are rewritten (the map and this script are left alone).
REWRITTEN_AREAS = ("core", "app", "bench", "docs", "scripts", "cmake", "packaging", ".ci", "CMakeLists.txt",
                   "README.md")
TEXT_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc", ".md", ".txt", ".cmake", ".py", ".sh", ".in", ".yml",
                 ".yaml", ".json", ".desktop"}
CPP_SUFFIXES = {".h", ".cpp"}
SUBFOLDER_LIST_HEAD = "The sub-folders:"
BARE_INCLUDE = re.compile(r'^([ \t]*#[ \t]*include[ \t]*")([^"/\n]+)(")', re.M)
OUR_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"\n]+)"', re.M)


@dataclasses.dataclass
class Section:
    folder: str
    description: str
    moves: list[tuple[str, str]] = dataclasses.field(default_factory=list)


def read_map(path: pathlib.Path) -> list[Section]:
    sections: list[Section] = []
    sources, targets = set(), set()
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        heading = re.fullmatch(r"\[([^\]]+)\]\s*(.*)", line)
        if heading:
            sections.append(Section(heading.group(1).strip("/"), heading.group(2)))
            continue
        move = re.fullmatch(r"(\S+)\s+->\s+(\S+)", line)
        if not move or not sections:
            raise SystemExit(f"{path}:{number}: expected \"old -> new\" below a [folder] line")
        old, new = move.groups()
        section = sections[-1]
        if pathlib.PurePosixPath(new).parent.as_posix() != section.folder:
            raise SystemExit(f"{path}:{number}: {new} is not in {section.folder}")
        if pathlib.PurePosixPath(old).name != pathlib.PurePosixPath(new).name:
            raise SystemExit(f"{path}:{number}: a move keeps the file's name")
        if old in sources or new in targets:
            raise SystemExit(f"{path}:{number}: {old if old in sources else new} is named twice")
        sources.add(old)
        targets.add(new)
        section.moves.append((old, new))
    return sections


def source_root(path: str) -> str | None:
    return next((root for root in SOURCE_ROOTS if path.startswith(root + "/")), None)


def root_relative(path: str) -> str:
    root = source_root(path)
    return path[len(root) + 1:] if root else path


def moves_of(sections: list[Section]) -> dict[str, str]:
    return {old: new for section in sections for old, new in section.moves if old != new}


def spellings(moves: dict[str, str]) -> dict[str, str]:
    """Each way an old path is written -> the new path written the same way."""
    table: dict[str, str] = {}
    stems: dict[str, set[str]] = {}
    for old, new in moves.items():
        for before, after in ((root_relative(old), root_relative(new)),):
            if table.get(before, after) != after:
                raise SystemExit(f"{before} would name both {table[before]} and {after}")
            table[before] = after
            stem_before, stem_after = before.rsplit(".", 1)[0], after.rsplit(".", 1)[0]
            stems.setdefault(stem_before, set()).add(stem_after)
    for stem_before, stem_afters in stems.items():
        if len(stem_afters) == 1 and stem_before not in table:
            table[stem_before] = stem_afters.pop()
    for after in set(table.values()):
        starts = [0] + [index + 1 for index, character in enumerate(after) if character == "/"]
        for start in starts:
            if longest_spelling(table, after[start:]):
                raise SystemExit(f"the new path {after} holds an old one: a second run would rewrite it again")
    return table


def globbed(table: dict[str, str], prefix: str) -> str:
    """A pattern's PREFIX ("ui/ZEPSetting" of "ui/ZEPSetting*") in the folder
    where every path it matched went; unchanged if they went apart."""
    folders = {after.rsplit("/", 1)[0] for before, after in table.items() if before.startswith(prefix)}
    if "/" not in prefix or len(folders) != 1:
        return prefix
    return f"{folders.pop()}/{prefix.rsplit('/', 1)[1]}"


def longest_spelling(table: dict[str, str], written: str) -> str | None:
    """The longest old spelling WRITTEN starts with, ending where a name ends."""
    for end in range(len(written), 0, -1):
        if (end == len(written) or written[end] in "./-") and written[:end] in table:
            return written[:end]
    return None


def rewritten_files() -> list[pathlib.Path]:
    listed = subprocess.run(["git", "ls-files", "-z", "--", *REWRITTEN_AREAS], cwd=REPOSITORY, check=True,
                            capture_output=True).stdout.decode().split("\0")
    own = {pathlib.Path(__file__).resolve().parent}
    files = []
    for name in listed:
        path = REPOSITORY / name
        if name and path.is_file() and path.parent not in own and (path.suffix in TEXT_SUFFIXES or
                                                                   path.name == "CMakeLists.txt"):
            files.append(path)
    return files


def rewrite_paths(table: dict[str, str], dry_run: bool) -> list[pathlib.Path]:
    # Every spelling starts at the first folder of its path from its source
    # root; a written path is cut to the longest spelling it starts with.
    first_folders = sorted({before.split("/")[0] for before in table})
    pattern = re.compile(r"(?<![A-Za-z0-9_])(?:" + "|".join(map(re.escape, first_folders)) + r")/[A-Za-z0-9_./-]*\*?")

    def renamed(match: re.Match) -> str:
        written = match.group(0)
        if written.endswith("*"):
            return globbed(table, written[:-1]) + "*"
        before = longest_spelling(table, written)
        return table[before] + written[len(before):] if before else written

    changed = []
    for path in rewritten_files():
        text = path.read_text(encoding="utf-8", errors="surrogateescape")
        updated = pattern.sub(renamed, text)
        if updated != text:
            changed.append(path)
            if not dry_run:
                path.write_text(updated, encoding="utf-8", errors="surrogateescape")
    return changed


def rewrite_bare_includes(sections: list[Section], dry_run: bool) -> list[pathlib.Path]:
    """An include of a file beside it by bare name, when the two no longer share a folder."""
    placed = {old: new for section in sections for old, new in section.moves}
    changed = []
    for old, new in placed.items():
        path = REPOSITORY / new
        if not path.is_file() or path.suffix not in CPP_SUFFIXES:
            continue
        old_folder = pathlib.PurePosixPath(old).parent
        new_folder = pathlib.PurePosixPath(new).parent

        def include_by_path(match: re.Match) -> str:
            neighbour = placed.get((old_folder / match.group(2)).as_posix())
            if neighbour is None or pathlib.PurePosixPath(neighbour).parent == new_folder:
                return match.group(0)
            return match.group(1) + root_relative(neighbour) + match.group(3)

        text = path.read_text(encoding="utf-8")
        updated = BARE_INCLUDE.sub(include_by_path, text)
        if updated != text:
            changed.append(path)
            if not dry_run:
                path.write_text(updated, encoding="utf-8")
    return changed


def move_files(moves: dict[str, str], dry_run: bool) -> tuple[int, list[str]]:
    moved, problems = 0, []
    for old, new in moves.items():
        source, target = REPOSITORY / old, REPOSITORY / new
        if not source.exists():
            continue
        if target.exists():
            problems.append(f"{old}: not moved, {new} exists already")
            continue
        moved += 1
        if not dry_run:
            target.parent.mkdir(parents=True, exist_ok=True)
            subprocess.run(["git", "mv", old, new], cwd=REPOSITORY, check=True)
    return moved, problems


def folder_note(section: Section) -> str:
    return (f"# {root_relative(section.folder)}\n\n"
            f"Back to the folder above: [{root_relative(pathlib.PurePosixPath(section.folder).parent.as_posix())}/]"
            f"(../README.md)\n\n"
            f"What lives here: {section.description}.\n")


def write_notes(sections: list[Section], dry_run: bool) -> list[str]:
    """The note of each source folder the map describes (the sub-folders,
    and a folder above them that had none), and the list of sub-folders in
    the note of the folder above them."""
    notes: dict[pathlib.Path, str] = {}
    below: dict[pathlib.Path, list[Section]] = {}
    for section in sections:
        folder = REPOSITORY / section.folder
        if not section.description or not section.folder.startswith(("core/source/", "app/source/")):
            continue
        if not folder.is_dir():
            continue
        notes[folder / "README.md"] = folder_note(section)
        # A folder that only gets a note (one that had none) is no new sub-folder.
        if any(old != new for old, new in section.moves):
            below.setdefault(folder.parent / "README.md", []).append(section)
    for note, children in below.items():
        if note not in notes and not note.exists():
            continue
        listing = [SUBFOLDER_LIST_HEAD, ""] + [
            f"- [`{pathlib.PurePosixPath(child.folder).name}/`]"
            f"({pathlib.PurePosixPath(child.folder).name}/README.md): {child.description}" for child in children]
        notes[note] = with_listing(notes.get(note) or note.read_text(encoding="utf-8"), listing)
    written = []
    for note, text in notes.items():
        if note.exists() and note.read_text(encoding="utf-8") == text:
            continue
        relative = note.relative_to(REPOSITORY).as_posix()
        written.append(relative)
        if not dry_run:
            note.write_text(text, encoding="utf-8")
            subprocess.run(["git", "add", relative], cwd=REPOSITORY, check=True)
    return written


def with_listing(text: str, listing: list[str]) -> str:
    """TEXT with its sub-folder list replaced, or placed after the note's first paragraph below the title."""
    lines = text.split("\n")
    if SUBFOLDER_LIST_HEAD in lines:
        start = lines.index(SUBFOLDER_LIST_HEAD)
        end = start + 2
        while end < len(lines) and (lines[end].startswith("- ") or lines[end].startswith("  ")):
            end += 1
        return "\n".join(lines[:start] + listing + lines[end:])
    # After the title and the line that leads back to the map.
    blank = [index for index, line in enumerate(lines) if not line.strip()]
    at = blank[1] + 1 if len(blank) > 1 else len(lines)
    return "\n".join(lines[:at] + listing + [""] + lines[at:])


def format_includes(paths: list[pathlib.Path], dry_run: bool) -> None:
    files = sorted({str(path) for path in paths if path.suffix in CPP_SUFFIXES and path.is_file()})
    if files and not dry_run:
        subprocess.run(["clang-format-14", "-i", *files], cwd=REPOSITORY, check=True)


def unplaced(sections: list[Section]) -> list[str]:
    """Files directly in a folder the map splits that no line of the map names."""
    named = {old for section in sections for old, _ in section.moves}
    split = {pathlib.PurePosixPath(old).parent.as_posix() for old in moves_of(sections)}
    left = []
    for folder in sorted(split):
        for path in sorted((REPOSITORY / folder).glob("*")):
            relative = path.relative_to(REPOSITORY).as_posix()
            if path.is_file() and path.name != "README.md" and relative not in named:
                left.append(relative)
    return left


def unresolved_includes() -> list[str]:
    """Includes of our headers, written from a source root, that name no file."""
    ours = {root_relative(path.relative_to(REPOSITORY).as_posix()).split("/")[0]
            for root in SOURCE_ROOTS for path in (REPOSITORY / root).glob("*/") if path.is_dir()}
    problems = []
    for path in rewritten_files():
        if path.suffix not in CPP_SUFFIXES | {".c", ".cc", ".inc"}:
            continue
        for included in OUR_INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if "/" not in included or included.split("/")[0] not in ours:
                continue
            if not any((REPOSITORY / root / included).is_file() for root in SOURCE_ROOTS):
                problems.append(f"{path.relative_to(REPOSITORY)}: includes {included}, which is no file")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--map", type=pathlib.Path, default=pathlib.Path(__file__).with_name("split_folders.map"))
    parser.add_argument("--dry-run", action="store_true", help="say what would change, change nothing")
    arguments = parser.parse_args()
    sections = read_map(arguments.map)
    moves = moves_of(sections)
    table = spellings(moves)

    moved, problems = move_files(moves, arguments.dry_run)
    changed = rewrite_paths(table, arguments.dry_run)
    changed += rewrite_bare_includes(sections, arguments.dry_run)
    format_includes(changed, arguments.dry_run)
    notes = write_notes(sections, arguments.dry_run)

    print(f"moved {moved} of the map's {len(moves)} files; rewrote paths in {len(set(changed))} files; "
          f"wrote {len(notes)} notes")
    left = unplaced(sections)
    if left:
        print("not placed by the map (place them by hand, then run again):")
        problems_left = [f"  {path}" for path in left]
        print("\n".join(problems_left))
    if not arguments.dry_run:
        problems += unresolved_includes()
    for problem in problems:
        print(problem)
    return 1 if problems or left else 0


if __name__ == "__main__":
    sys.exit(main())
