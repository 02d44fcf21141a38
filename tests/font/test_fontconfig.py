# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""fontconfig, which picks fonts for most Linux programs, reads the font as
family Quol, style Regular, with the characters the installer promises."""

import shutil
import subprocess
import unittest

import sfnt


def fc_query(fmt):
    fc = shutil.which("fc-query")
    if fc is None:
        raise AssertionError("fc-query is not installed (Debian package fontconfig)")
    run = subprocess.run([fc, "-f", fmt, sfnt.FONT], capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError("fc-query failed: " + run.stderr)
    return run.stdout


def charset(text):
    """The code points of fontconfig's charset notation, e.g. "20-7e a0-36f"."""
    points = set()
    for item in text.split():
        first, _, last = item.partition("-")
        points.update(range(int(first, 16), int(last or first, 16) + 1))
    return points


class Fontconfig(unittest.TestCase):
    def test_names(self):
        fields = fc_query("%{family}\n%{style}\n%{fullname}\n%{fontformat}\n").split("\n")
        self.assertEqual(fields[:4], ["Quol", "Regular", "Quol", "TrueType"])

    def test_charset_covers_printable_ascii_and_the_object_replacement_character(self):
        points = charset(fc_query("%{charset}"))
        self.assertFalse(set(range(0x20, 0x7F)) - points,
                         "missing: %s" % sorted(set(range(0x20, 0x7F)) - points))
        self.assertIn(0xFFFC, points)
        self.assertNotIn(0x1F00, points, "Greek Extended is not in Quol")


if __name__ == "__main__":
    unittest.main()
