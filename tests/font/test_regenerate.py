# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""tools/make-quol-font turns Debian's Lato and word lists into the committed
font byte for byte, and refuses a Lato file or a word list other than the one it
was made for (the word lists are changed or hidden for it alone, in a bubblewrap
sandbox).

Usage: test_regenerate.py WORK_FOLDER
"""

import os
import shutil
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
        for script in ["Latin", "Greek", "Cyrillic"]:
            self.assertRegex(run.stdout, r"\n  " + script + r" +\d+\.\d% -> +\d+\.\d%",
                             "the kerning kept, before and after")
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

    def test_a_changed_or_missing_word_list_is_refused_and_nothing_written(self):
        bwrap = shutil.which("bwrap")
        self.assertIsNotNone(bwrap, "bwrap is not installed (Debian package bubblewrap)")
        changed = os.path.join(self.folder.name, "french")
        with open("/usr/share/dict/french", "rb") as f:
            data = f.read()
        with open(changed, "wb") as f:
            f.write(data.replace(b"\nfaon\n", b"\nfaon\nfaonne\n", 1))
        out = os.path.join(self.folder.name, "out")
        os.mkdir(out)
        cases = [
            ("one word more", ["--ro-bind", changed, "/usr/share/dict/french"],
             ["/usr/share/dict/french has SHA-256", "French", "wfrench"]),
            ("no spelling dictionaries", ["--tmpfs", "/usr/share/hunspell"],
             ["cannot read /usr/share/hunspell/cs_CZ.dic", "Czech", "hunspell-cs"]),
        ]
        for what, mounts, expected in cases:
            with self.subTest(what):
                run = subprocess.run([bwrap, "--dev-bind", "/", "/"] + mounts
                                     + [sfnt.GENERATOR, os.path.join(out, "quol.ttf")],
                                     capture_output=True, text=True)
                self.assertNotEqual(run.returncode, 0)
                for text in expected:
                    self.assertIn(text, run.stderr)
                self.assertEqual(os.listdir(out), [])


if __name__ == "__main__":
    unittest.main()
