#!/usr/bin/env python3
"""Holds the source folders to their order: a file may include only its own folder and the
folders listed before it, never a later one, the tests or the benchmarks. A test folder
includes the sources, its own headers and tests/support, never another test folder's.

    folder_order.py <source root> <folder>...

The folders are given in their order, as the root CMakeLists.txt lists them. Prints every
include that breaks the order and exits 1 when there is one.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".inc", ".def")
# Folders every source folder sits below.
BELOW_NOTHING = ("tests", "bench")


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
                yield number, match.group(1)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, order = argv[1], argv[2:]
    rank = {folder: i for i, folder in enumerate(order)}
    faults = []
    checked = 0

    def fault(path, number, included, why):
        faults.append(f"{os.path.relpath(path, root)}:{number}: includes \"{included}\": {why}")

    for folder in order:
        for path in source_files(root, folder):
            checked += 1
            for number, included in includes(path):
                target = included.split("/")[0]
                if target in BELOW_NOTHING:
                    fault(path, number, included, f"{folder}/ may not include {target}/")
                elif target in rank and rank[target] > rank[folder]:
                    fault(path, number, included, f"{target}/ comes after {folder}/")

    tests = os.path.join(root, "tests")
    if os.path.isdir(tests):
        for own in sorted(os.listdir(tests)):
            if not os.path.isdir(os.path.join(tests, own)):
                continue
            for path in source_files(root, os.path.join("tests", own)):
                checked += 1
                for number, included in includes(path):
                    parts = included.split("/")
                    if parts[0] != "tests" or len(parts) < 3 or parts[1] in (own, "support"):
                        continue
                    fault(path, number, included, f"tests/{own}/ may share only tests/support/")

    for line in faults:
        print(line)
    print(f"folder order {' < '.join(order)}: {checked} files, {len(faults)} includes against it")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
