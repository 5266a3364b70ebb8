#!/usr/bin/env python3
"""Holds the source files to the table of what each folder may include.

    folder_order.py <source root> <table> <folder>...

The folders are given in their order, as the root CMakeLists.txt lists them; the table
(cmake/dependencies.txt, whose head describes its lines) says which folders and rooms each
one may include and which of them keep Qt out. A folder never includes a later one, the
tests or the benchmarks. A test folder includes the sources, its own headers and
tests/support, never another test folder's.

Prints every include against them and exits 1 when there is one; a table that does not fit
the tree or the order is refused with exit 2.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".inc", ".def")
# Folders every source folder sits below.
BELOW_NOTHING = ("tests", "bench")
# Qt's headers: <QObject>, <QtCore/qobject.h>, <qglobal.h>; never <queue>.
QT_HEADER = re.compile(r"Q[A-Za-z]|Qt[A-Za-z]*/|q[a-z0-9_]*\.h$")
QT_FREE, QT_HEADERS_FREE, QT = "qt-free", "qt-headers-free", ""
TOP = "."


class TableError(Exception):
    pass


class Unit:
    def __init__(self, name, qt, may, line):
        self.name, self.qt, self.may, self.line = name, qt, may, line
        self.rooms = []  # in order, TOP among them when the unit has rooms


def below(path, unit):
    return path == unit or path.startswith(unit + "/")


def read_table(path, root, order):
    units = {}
    rooms_lines = []
    errors = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            head, colon, tail = line.partition(":")
            words, names = head.split(), tail.split()
            where = f"{path}:{number}"
            if not colon or not words:
                errors.append(f"{where}: not \"<unit> [qt-free|qt-headers-free] : <units>\" nor \"rooms <unit> : <rooms>\"")
            elif words[0] == "rooms" and len(words) == 2:
                rooms_lines.append((where, words[1], names))
            elif len(words) > 2 or (len(words) == 2 and words[1] not in (QT_FREE, QT_HEADERS_FREE)):
                errors.append(f"{where}: \"{head.strip()}\" is not a unit with qt-free or qt-headers-free")
            elif words[0] in units:
                errors.append(f"{where}: {words[0]} has a line already ({units[words[0]].line})")
            else:
                units[words[0]] = Unit(words[0], words[1] if len(words) == 2 else QT, names, where)

    rank = {folder: i for i, folder in enumerate(order)}
    for folder in order:
        if folder not in units:
            errors.append(f"{path}: {folder}/ has no line")
    for unit in units.values():
        top = unit.name.split("/")[0]
        if top not in rank:
            errors.append(f"{unit.line}: {unit.name}/ is not below a folder of the order {' '.join(order)}")
        elif not os.path.isdir(os.path.join(root, unit.name)):
            errors.append(f"{unit.line}: {unit.name}/ does not exist")
        for name in unit.may:
            if name not in units:
                errors.append(f"{unit.line}: {unit.name}/ names {name}, which has no line")
                continue
            other = name.split("/")[0]
            if top in rank and other in rank and rank[other] > rank[top]:
                errors.append(f"{unit.line}: {unit.name}/ names {name}/, which comes after {top}/")
            if unit.qt == QT_FREE:
                for inner in units.values():
                    if below(inner.name, name) and inner.qt == QT:
                        errors.append(f"{unit.line}: the Qt-free {unit.name}/ names {name}/, and {inner.name}/ uses Qt")
    for where, name, rooms in rooms_lines:
        if name not in units:
            errors.append(f"{where}: rooms of {name}, which has no line")
        elif units[name].rooms:
            errors.append(f"{where}: {name} has its rooms already")
        elif len(set(rooms)) != len(rooms) or rooms.count(TOP) != 1:
            errors.append(f"{where}: the rooms of {name} name \".\" once and each room once")
        else:
            for room in rooms:
                if room != TOP and not os.path.isdir(os.path.join(root, name, room)):
                    errors.append(f"{where}: room {name}/{room}/ does not exist")
                elif room != TOP and f"{name}/{room}" in units:
                    errors.append(f"{where}: room {name}/{room}/ has a line of its own")
            units[name].rooms = rooms
    if errors:
        raise TableError("\n".join(errors))
    return units


def place(units, directory):
    """The unit a folder belongs to, and its room (TOP outside the rooms); None outside all."""
    owner = None
    for name in units:
        if below(directory, name) and (owner is None or len(name) > len(owner)):
            owner = name
    if owner is None:
        return None, None
    rest = directory[len(owner) + 1:].split("/")[0] if directory != owner else ""
    return owner, rest if rest in units[owner].rooms else TOP


def source_files(root, top):
    for directory, subdirs, files in os.walk(os.path.join(root, top)):
        subdirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1), match.group(2)


def resolve(root, path, included):
    """The included file as the compiler finds it, relative to the root: beside the including
    file first, then below the root (generated headers are taken as written)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), included))
    if os.path.isfile(beside):
        return os.path.relpath(beside, root)
    return os.path.normpath(included)


def check_sources(root, order, units, fault):
    rank = {folder: i for i, folder in enumerate(order)}
    checked = 0
    for folder in order:
        for path in source_files(root, folder):
            checked += 1
            own, own_room = place(units, os.path.relpath(os.path.dirname(path), root))
            unit = units[own]
            for number, quoted, angled in includes(path):
                included = quoted or angled
                shown = f"\"{quoted}\"" if quoted else f"<{angled}>"
                if QT_HEADER.match(included):
                    if unit.qt == QT_FREE:
                        fault(path, number, shown, f"{own}/ is Qt-free")
                    elif unit.qt == QT_HEADERS_FREE and not path.endswith(".cpp"):
                        fault(path, number, shown, f"{own}/ keeps Qt out of its headers")
                    continue
                if not quoted:
                    continue
                target = resolve(root, path, quoted)
                first = target.split("/")[0]
                if first in BELOW_NOTHING:
                    fault(path, number, shown, f"{folder}/ may not include {first}/")
                    continue
                other, other_room = place(units, os.path.dirname(target))
                if other is None:
                    continue
                if other == own:
                    rooms = unit.rooms
                    if rooms and rooms.index(other_room) > rooms.index(own_room):
                        fault(path, number, shown,
                              f"room {room_name(own, other_room)}/ comes after {room_name(own, own_room)}/")
                elif not any(below(other, name) for name in unit.may):
                    top = other.split("/")[0]
                    if rank.get(top, -1) > rank[folder]:
                        fault(path, number, shown, f"{top}/ comes after {folder}/")
                    else:
                        fault(path, number, shown, f"{own}/ may not include {other}/")
    return checked


def room_name(unit, room):
    return unit if room == TOP else f"{unit}/{room}"


def check_tests(root, fault):
    checked = 0
    tests = os.path.join(root, "tests")
    if not os.path.isdir(tests):
        return checked
    for own in sorted(os.listdir(tests)):
        if not os.path.isdir(os.path.join(tests, own)):
            continue
        for path in source_files(root, os.path.join("tests", own)):
            checked += 1
            for number, included, _ in includes(path):
                if not included:
                    continue
                parts = included.split("/")
                if parts[0] != "tests" or len(parts) < 3 or parts[1] in (own, "support"):
                    continue
                fault(path, number, f"\"{included}\"", f"tests/{own}/ may share only tests/support/")
    return checked


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, table, order = argv[1], argv[2], argv[3:]
    try:
        units = read_table(table, root, order)
    except (TableError, OSError) as error:
        print(error, file=sys.stderr)
        return 2
    faults = []

    def fault(path, number, shown, why):
        faults.append(f"{os.path.relpath(path, root)}:{number}: includes {shown}: {why}")

    checked = check_sources(root, order, units, fault) + check_tests(root, fault)
    for line in faults:
        print(line)
    print(f"folder order {' < '.join(order)} and {os.path.relpath(table, root)}: "
          f"{checked} files, {len(faults)} includes against them")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
