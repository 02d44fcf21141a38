# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The structure check finds the faults it is there for: a copy of the program's folders with one
fault planted at a time fails it, naming the fault; the folders as they are pass."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FOLDERS = ("wizard", "install", "resources", "platform", "save")

# name: (file, what it gains or (what is replaced, by what), what the check must say)
PLANTED = {
    "an include back up": ("install/InstallFiles.cpp", '#include "wizard/MainUnit.h"\n',
                           "install/InstallFiles.cpp includes wizard/MainUnit.h: an arrow "
                           "install -> wizard against the order"),
    "an include sideways, install to the layouts": (
        "install/InstallFiles.cpp", '#include "ui_TMainForm.h"\n',
        "an arrow install -> resources against the order"),
    "an include back up from a per-system file": (
        "save/SystemCalls_mac.cpp", '#include "platform/System.h"\n',
        "save/SystemCalls_mac.cpp includes platform/System.h: an arrow save -> platform"),
    "a layout that uses a control of the wizard's": (
        "resources/TMainForm.ui", ("<header>platform/Controls.h</header>",
                                   "<header>wizard/ExitUnit.h</header>"),
        "resources/TMainForm.ui includes wizard/ExitUnit.h: an arrow resources -> wizard"),
    "a circle inside the platform": ("platform/System.cpp", '#include "platform/BusyWork.h"\n',
                                     "a circle inside platform/: platform/BusyWork, "
                                     "platform/System include each other"),
    "the save asking for Qt": ("save/SaveFile.cpp", "#include <QString>\n",
                               "save/SaveFile.cpp includes <QString>: save/ asks nothing of Qt"),
    "an include of nothing": ("platform/Form.cpp", '#include "platform/Gone.h"\n',
                              'platform/Form.cpp includes "platform/Gone.h", which is no file'),
}


def not_read(folder, names):
    """What the check does not read (pictures, the font): left out of the copies."""
    return [name for name in names if not os.path.isdir(os.path.join(folder, name))
            and not name.endswith((".h", ".cpp", ".ui"))]


def plant(path, change):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    if isinstance(change, tuple):
        old, new = change
        assert old in text, f"{old!r} is no longer in {path}"
        text = text.replace(old, new, 1)
    else:
        # After the licence lines, before the file's own includes.
        lines = text.splitlines(keepends=True)
        text = "".join(lines[:2]) + change + "".join(lines[2:])
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


class StructureCheck(unittest.TestCase):
    def check(self, planted=None):
        with tempfile.TemporaryDirectory() as copy:
            for folder in FOLDERS:
                shutil.copytree(os.path.join(ROOT, folder), os.path.join(copy, folder),
                                ignore=not_read)
            if planted:
                path, change, _ = planted
                plant(os.path.join(copy, path), change)
            done = subprocess.run(
                [sys.executable, "-B", os.path.join(HERE, "check_includes.py"), copy],
                capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr

    def test_the_folders_as_they_are_pass(self):
        status, output = self.check()
        self.assertEqual(status, 0, output)
        self.assertIn("[ structure ] OK", output)

    def test_each_planted_fault_fails_and_is_named(self):
        for name, planted in PLANTED.items():
            with self.subTest(name):
                status, output = self.check(planted)
                self.assertEqual(status, 1, output)
                faults = [line for line in output.splitlines() if line.startswith("FAULT")]
                self.assertEqual(len(faults), 1, output)
                self.assertIn(planted[2], faults[0])


if __name__ == "__main__":
    unittest.main()
