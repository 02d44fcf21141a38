# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The Info.plist check finds what it is there for: the bundle's Info.plist with one key changed
or dropped at a time fails it, naming the key; the Info.plist as CMake made it passes."""

import argparse
import os
import plistlib
import subprocess
import sys
import tempfile
import unittest

ARGS = None
DROPPED = object()

# name: (key, its planted value or DROPPED)
PLANTED = {
    "no_principal_class": ("NSPrincipalClass", DROPPED),
    "another_principal_class": ("NSPrincipalClass", "NSObject"),
    "high_resolution_off": ("NSHighResolutionCapable", False),
    "high_resolution_as_text": ("NSHighResolutionCapable", "true"),
    "no_graphics_switching": ("NSSupportsAutomaticGraphicsSwitching", DROPPED),
    "executable_of_another_name": ("CFBundleExecutable", "QuolFontInstaller"),
    "name_longer_than_15": ("CFBundleName", "Quol Font Installer"),
    "no_development_region": ("CFBundleDevelopmentRegion", DROPPED),
    "no_copyright": ("NSHumanReadableCopyright", DROPPED),
    "four_integers_shown_to_users": ("CFBundleShortVersionString", "3.0.0.4"),
    "older_macos_than_qt_runs_on": ("LSMinimumSystemVersion", "11.0"),
    "unset_setting_left_empty": ("CFBundleGetInfoString", ""),
}


class InfoPlistCheck(unittest.TestCase):
    def check(self, info):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "Info.plist")
            with open(path, "wb") as file:
                plistlib.dump(info, file)
            done = subprocess.run(
                [sys.executable, "-B", os.path.join(os.path.dirname(__file__), "check_info_plist.py"),
                 path, "--icon-folder", ARGS.icon_folder, "--oldest-macos", "12.0",
                 "--executable", ARGS.executable], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr

    def original(self):
        with open(ARGS.plist, "rb") as file:
            return plistlib.load(file)

    def test_info_plist_as_made_passes(self):
        status, output = self.check(self.original())
        self.assertEqual(status, 0, output)

    def test_each_planted_fault_fails_naming_its_key(self):
        for name, (key, value) in PLANTED.items():
            with self.subTest(name):
                info = self.original()
                if value is DROPPED:
                    self.assertIn(key, info)
                    del info[key]
                else:
                    info[key] = value
                status, output = self.check(info)
                self.assertEqual(status, 1, output)
                self.assertTrue(any(line.startswith(key + " ") for line in output.splitlines()),
                                output)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--plist", required=True)
    parser.add_argument("--icon-folder", required=True)
    parser.add_argument("--executable", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
