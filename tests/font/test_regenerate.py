# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""tools/make-quol-font turns Debian's Lato into the committed font byte for
byte, and refuses a Lato file other than the one it was made for.

Usage: test_regenerate.py WORK_FOLDER
"""

import os
import subprocess
import sys
import tempfile
import unittest

import sfnt

WORK = sys.argv.pop(1) if len(sys.argv) > 1 else tempfile.gettempdir()


class Regenerate(unittest.TestCase):
    def setUp(self):
        os.makedirs(WORK, exist_ok=True)
        self.folder = tempfile.TemporaryDirectory(dir=WORK)
        self.addCleanup(self.folder.cleanup)

    def test_same_bytes_as_the_committed_font(self):
        out = os.path.join(self.folder.name, "fonts", "quol.ttf")
        run = subprocess.run([sfnt.GENERATOR, out], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, "", "the build is quiet when all is well")
        self.assertTrue(sfnt.read_font(out) == sfnt.read_font(),
                        "regenerated %s differs from resources/quol.ttf" % out)

    def test_a_different_lato_is_refused_and_nothing_written(self):
        lato = bytearray(sfnt.read_font(sfnt.LATO))
        lato[-1] ^= 1
        source = os.path.join(self.folder.name, "Lato-Regular.ttf")
        with open(source, "wb") as f:
            f.write(lato)
        out = os.path.join(self.folder.name, "quol.ttf")
        run = subprocess.run([sfnt.GENERATOR, "--source", source, out],
                             capture_output=True, text=True)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("SHA-256", run.stderr)
        self.assertIn(source, run.stderr)
        self.assertEqual(os.listdir(self.folder.name), ["Lato-Regular.ttf"])


if __name__ == "__main__":
    unittest.main()
