# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""resources/OFL.txt carries Lato's copyright notice and the OFL 1.1 word for
word as Debian's fonts-lato has them; the licence agreement ends with the same
words, each paragraph one line so that its text box wraps it, and keeps the
layout the box relies on."""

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


def is_rule(line):
    return line != "" and set(line) == {"-"}


class Agreement(unittest.TestCase):
    text = read(LICENCE_TXT)
    ofl = read(OFL_TXT)
    start = text.find("\n\n" + ofl.split("\n")[0] + "\n") + 2
    own, font_licence = text[:start], text[start:]

    def test_ends_with_the_words_of_ofl_txt_paragraph_by_paragraph(self):
        self.assertGreater(self.start, 2, "the agreement does not end with OFL.txt's notice")
        self.assertEqual([p.split() for p in self.font_licence.split("\n\n")],
                         [p.split() for p in self.ofl.split("\n\n")])
        self.assertTrue(self.font_licence.endswith("\n") and not self.font_licence.endswith("\n\n"))
        self.assertIn("SIL Open Font License, Version 1.1", self.text.split("PREAMBLE")[0])
        self.assertNotIn("\r", self.text)

    def test_font_licence_paragraphs_are_single_lines(self):
        # OFL.txt breaks its lines at about 70 columns, which the text box would show ragged.
        # A line break stays only after a heading, around the title's rules and between the
        # two copyright lines.
        for paragraph in self.font_licence.rstrip("\n").split("\n\n"):
            lines = paragraph.split("\n")
            for index, (line, following) in enumerate(zip(lines, lines[1:])):
                heading = index == 0 and not re.search("[a-z]", line)
                copyrights = line.startswith("Copyright") and following.startswith("Copyright")
                self.assertTrue(heading or copyrights or is_rule(line) or is_rule(following),
                                "a line break inside a paragraph: %r / %r" % (line, following))
            self.assertEqual([line for line in lines if line != line.strip()], [])

    def test_numbered_sections_with_lettered_items_and_tabs(self):
        own = self.own.rstrip("\n")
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
