# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""resources/OFL.txt and the licence agreement carry Lato's copyright notice
and the OFL 1.1 word for word as Debian's fonts-lato has them, and the
agreement keeps the layout its text box relies on."""

import os
import re
import unittest

import sfnt

COPYRIGHT = "/usr/share/doc/fonts-lato/copyright"
OFL_TXT = os.path.join(sfnt.REPO, "resources", "OFL.txt")
LICENCE_TXT = os.path.join(sfnt.REPO, "resources", "licence.txt")


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    return data.decode("utf-8")


def debian_ofl():
    """The OFL-1.1 licence paragraph of a machine-readable copyright file,
    unfolded: one leading space off every line, " ." for an empty line."""
    lines = read(COPYRIGHT).split("\n")
    start = lines.index("License: OFL-1.1") + 1
    body = []
    for line in lines[start:]:
        if not line.startswith(" "):
            break
        body.append("" if line == " ." else line[1:])
    return "\n".join(body) + "\n"


class OflText(unittest.TestCase):
    def test_notice_and_licence_verbatim(self):
        text = read(OFL_TXT)
        self.assertTrue(text.endswith(debian_ofl()))
        self.assertIn("Copyright (c) 2010-2011, \u0141ukasz Dziedzic\n", text)
        self.assertIn('Copyright (c) 2010-2014 by tyPoland Lukasz Dziedzic with Reserved Font'
                      ' Name "Lato". Licensed under the SIL Open Font License, Version 1.1.\n', text)
        self.assertIn("Quol is a modified version of Lato", text)


class Agreement(unittest.TestCase):
    text = read(LICENCE_TXT)

    def test_ends_with_the_whole_of_ofl_txt(self):
        self.assertTrue(self.text.endswith("\n\n" + read(OFL_TXT)))
        self.assertIn("SIL Open Font License, Version 1.1", self.text.split("PREAMBLE")[0])
        self.assertNotIn("\r", self.text)

    def test_numbered_sections_with_lettered_items_and_tabs(self):
        own = self.text[:-len(read(OFL_TXT))].rstrip("\n")
        paragraphs = own.split("\n\n")
        self.assertFalse([p for p in paragraphs if "\n" in p or not p.strip()],
                         "paragraphs are single lines (the box wraps) with one empty line between")
        section, item = 0, ""
        for p in paragraphs[2:]:  # after the title and the opening sentence
            heading = re.match(r"(\d+)\.\t\S", p)
            lettered = re.match(r"\(([a-z])\)\t\S", p)
            if heading:
                self.assertEqual(int(heading.group(1)), section + 1, p)
                section, item = section + 1, ""
            elif lettered:
                self.assertEqual(lettered.group(1), chr(ord(item or "`") + 1), p)
                item = lettered.group(1)
            else:
                self.fail("neither a section heading nor an item: %r" % p)
        self.assertGreaterEqual(section, 3)


if __name__ == "__main__":
    unittest.main()
