# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The OpenType sanitiser that browsers and other font consumers use accepts
the font, and keeps every table of it rather than dropping one it finds bad.

Usage: test_ots.py WORK_FOLDER
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import sfnt

WORK = sys.argv.pop(1) if len(sys.argv) > 1 else tempfile.gettempdir()


class Sanitiser(unittest.TestCase):
    def test_ots_sanitize_accepts_the_font_and_keeps_its_tables(self):
        ots = shutil.which("ots-sanitize")
        if ots is None:
            self.fail("ots-sanitize is not installed (Debian package opentype-sanitizer)")
        os.makedirs(WORK, exist_ok=True)
        with tempfile.TemporaryDirectory(dir=WORK) as folder:
            out = os.path.join(folder, "sanitized.ttf")
            run = subprocess.run([ots, sfnt.FONT, out], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            self.assertIn("File sanitized successfully", run.stdout)
            # OTS never passes a signature through: its output is a new file.
            self.assertEqual(sorted(sfnt.tables(sfnt.read_font(out))),
                             sorted(set(sfnt.tables(sfnt.read_font())) - {"DSIG"}))


if __name__ == "__main__":
    unittest.main()
