#!/usr/bin/env python3
"""The folder-order checker on the small tree beside this file (tree/: its own table, two
faults planted in it) and on copies of that tree with one more file or a changed table.

    folder_order_test.py <path of cmake/folder_order.py>
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.join(HERE, "tree")
ORDER = ["core", "platform", "engine", "app"]
CHECKER = None


def run(root):
    done = subprocess.run([sys.executable, CHECKER, root, os.path.join(root, "dependencies.txt"), *ORDER],
                          capture_output=True, text=True)
    lines = done.stdout.splitlines()
    return done.returncode, set(lines[:-1]), lines[-1] if lines else "", done.stderr


class Copy:
    """The fixture tree in a temporary folder."""

    def __enter__(self):
        self.temp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.temp.name, "tree")
        shutil.copytree(TREE, self.root)
        return self

    def __exit__(self, *_):
        self.temp.cleanup()

    def write(self, relative, text):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def replace_in_table(self, old, new):
        path = os.path.join(self.root, "dependencies.txt")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        assert old in text, old
        self.write("dependencies.txt", text.replace(old, new))


PLANTED = {
    'core/Text.cpp:3: includes <QString>: core/ is Qt-free',
    'engine/link/Link.h:5: includes "engine/sweep/Plan.h": room engine/sweep/ comes after engine/link/',
}


class FolderOrderTest(unittest.TestCase):
    def test_finds_the_planted_faults_and_nothing_else(self):
        code, faults, summary, _ = run(TREE)
        self.assertEqual(code, 1)
        self.assertEqual(faults, PLANTED)
        self.assertTrue(summary.endswith("2 includes against them"), summary)

    def test_one_more_file(self):
        # (file added, its text, the fault it adds or None)
        cases = [
            ("engine/link/More.h", '#include "../sweep/Plan.h"\n',
             'includes "../sweep/Plan.h": room engine/sweep/ comes after engine/link/'),
            ("engine/sweep/More.h", '#include "engine/Engine.h"\n',
             'includes "engine/Engine.h": room engine/ comes after engine/sweep/'),
            ("engine/sweep/deeper/More.h", '#include "engine/Engine.h"\n',
             'includes "engine/Engine.h": room engine/ comes after engine/sweep/'),
            ("engine/sweep/More.cpp", '#include "../link/Link.h"\n#include "Plan.h"\n', None),
            ("core/More.h", '#include "engine/Engine.h"\n', 'includes "engine/Engine.h": engine/ comes after core/'),
            ("engine/More.cpp", '#include "tests/support/Fake.h"\n',
             'includes "tests/support/Fake.h": engine/ may not include tests/'),
            ("app/model/More.h", '#include "app/Window.h"\n', 'includes "app/Window.h": app/model/ may not include app/'),
            ("core/More.h", "#include <QtCore/QObject>\n", "includes <QtCore/QObject>: core/ is Qt-free"),
            ("app/model/More.h", "#include <qglobal.h>\n", "includes <qglobal.h>: app/model/ is Qt-free"),
            ("engine/link/More.h", '#include "QObject"\n', 'includes "QObject": engine/ is Qt-free'),
            ("platform/More.h", "#include <QObject>\n", "includes <QObject>: platform/ keeps Qt out of its headers"),
            ("platform/More.cpp", "#include <QObject>\n", None),
            ("app/More.cpp", '#include <QLabel>\n#include "engine/link/Link.h"\n', None),
            ("tests/a/More_test.cpp", '#include "tests/b/Helper.h"\n',
             'includes "tests/b/Helper.h": tests/a/ may share only tests/support/'),
            ("tests/a/More_test.cpp", '#include "tests/support/Fake.h"\n#include "tests/a/Helper.h"\n', None),
        ]
        for relative, text, fault in cases:
            with self.subTest(file=relative, text=text), Copy() as tree:
                tree.write(relative, text)
                code, faults, _, stderr = run(tree.root)
                expected = PLANTED | ({f"{relative}:1: {fault}"} if fault else set())
                self.assertEqual((code, faults), (1, expected), stderr)

    def test_table_that_does_not_fit_is_refused(self):
        # (table line, its replacement, the reason given)
        cases = [
            ("core                 qt-free :", "core qt-free : engine",
             "core/ names engine/, which comes after core/"),
            ("app/model            qt-free : core platform engine", "app/model qt-free : core app",
             "the Qt-free app/model/ names app/, and app/ uses Qt"),
            ("engine               qt-free : core platform", "engine qt-free : core platform gui",
             "engine/ names gui, which has no line"),
            ("app                          : core platform engine app/model", "", "app/ has no line"),
            ("rooms engine : link sweep .", "rooms engine : link sweep", 'name "." once'),
            ("rooms engine : link sweep .", "rooms engine : link walk sweep .", "room engine/walk/ does not exist"),
            ("rooms engine : link sweep .", "rooms engine : link sweep .\nengine/sweep qt-free : core",
             "room engine/sweep/ has a line of its own"),
            ("platform     qt-headers-free : core", "platform qt-only-sometimes : core", "is not a unit with"),
        ]
        for old, new, reason in cases:
            with self.subTest(line=new), Copy() as tree:
                tree.replace_in_table(old, new)
                code, faults, _, stderr = run(tree.root)
                self.assertEqual(code, 2)
                self.assertIn(reason, stderr)
                self.assertEqual(faults, set())


if __name__ == "__main__":
    CHECKER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
