# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""Quol's kerning, shaped by HarfBuzz (hb-shape), moves its glyphs exactly as Lato's pair
positioning does for every pair Quol keeps, and not at all for the others; and the way the
generator reads pair positioning (the first subtable that matches wins within a lookup, the
lookups add up) is the way HarfBuzz applies it, shown on a small font made for it.

Lato substitutes glyphs (ligatures, contextual and local forms) where Quol has no GSUB, so Lato
is shaped with those features off: the comparison is about kerning alone.

Usage: test_kerning.py WORK_FOLDER
"""

import json
import logging
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from fontTools.fontBuilder import FontBuilder
from fontTools.otlLib import builder as otl
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

import sfnt

WORK = sys.argv.pop(1) if len(sys.argv) > 1 else tempfile.gettempdir()
LATO_SUBSTITUTIONS_OFF = "-calt,-ccmp,-clig,-dlig,-liga,-locl,-rlig"

# Kerning-heavy text in each script Quol kerns, with capitals before lower case, round and
# diagonal letters side by side, and words after spaces.
SAMPLE = {
    "Latin": "Tomáš Ťava, Vítej! AVATAR Wolf, Yvonne; Typ, Vy, Łódź, Kraków, „Tak”, LTV.",
    "Vietnamese": "Tiếng Việt: Tôi yêu Văn, Yến và Vũ Trường; Tỷ lệ ở Tây Ninh, Vĩnh Yên.",
    "Greek": "Γράφω για τον Γιώργο · ΓΑΤΑ, Τώρα, Υψηλός, Ψάρι, Ράβω τα ρούχα, Γδύνω.",
    "Cyrillic": "Где Гора, Тут Учёба, ГОРОД Ульяновск · Ты, Уже, Русь, Гид у Тверского.",
}

logging.getLogger("fontTools").setLevel(logging.ERROR)  # Lato's head dates draw a warning


def hb_shape(font_file, lines, features=None):
    """[(glyph names, drawn x of each glyph, total advance)] of each line shaped alone."""
    hb = shutil.which("hb-shape")
    if hb is None:
        raise AssertionError("hb-shape is not installed (Debian package libharfbuzz-bin)")
    order = TTFont(font_file).getGlyphOrder()
    os.makedirs(WORK, exist_ok=True)
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", dir=WORK) as text:
        text.write("".join(line + "\n" for line in lines))
        text.flush()
        command = [hb, "--font-file=" + font_file, "--text-file=" + text.name, "--no-clusters",
                   "--no-glyph-names", "--output-format=json"]
        if features:
            command.append("--features=" + features)
        run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError("hb-shape failed: " + run.stderr)
    shaped = []
    for output in run.stdout.splitlines():
        pen, names, xs = 0, [], []
        for glyph in json.loads(output):
            names.append(order[glyph["g"]])
            xs.append(pen + glyph["dx"])
            pen += glyph["ax"]
        shaped.append((names, xs, pen))
    if len(shaped) != len(lines):
        raise AssertionError("hb-shape gave %d lines for %d" % (len(shaped), len(lines)))
    return shaped


def pair_kerning(shaped, advances):
    """{index: adjustment} between glyph index and the next, from drawn positions."""
    names, xs, total = shaped
    ends = xs[1:] + [total]
    return {i: ends[i] - xs[i] - advances[names[i]] for i in range(len(names))}


class AgainstLato(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.quol = TTFont(sfnt.FONT)
        cls.kern = cls.quol["kern"].kernTables[0].kernTable
        cls.advances = {name: width for name, (width, _) in cls.quol["hmtx"].metrics.items()}
        lato_hmtx = TTFont(sfnt.LATO)["hmtx"]
        # Kerning is read off as positions less advances: the advances must be Lato's.
        changed = [name for name, width in cls.advances.items()
                   if name != "uniFFFC" and lato_hmtx[name][0] != width]
        if changed:
            raise AssertionError("advances other than Lato's: %s" % changed[:10])

    def shape_both(self, lines):
        return (hb_shape(sfnt.LATO, lines, LATO_SUBSTITUTIONS_OFF), hb_shape(sfnt.FONT, lines))

    def test_every_kept_pair_is_placed_as_lato_places_it(self):
        chars = {}
        for code, glyph in sorted(self.quol.getBestCmap().items(), reverse=True):
            chars[glyph] = chr(code)  # the lowest code point of each glyph
        pairs = sorted(self.kern)
        lines = [chars[left] + chars[right] for left, right in pairs]
        for pair, line, lato, quol in zip(pairs, lines, *self.shape_both(lines)):
            with self.subTest(pair="%s %s" % pair, text=line):
                self.assertEqual(lato[0], list(pair), "Lato shapes other glyphs")
                self.assertEqual(quol[0], list(pair))
                self.assertEqual(pair_kerning(lato, self.advances)[0], self.kern[pair])
                self.assertEqual((quol[1], quol[2]), (lato[1], lato[2]))

    def test_multilingual_sample_kerns_as_lato_where_quol_keeps_the_pair(self):
        lines = list(SAMPLE.values())
        for (script, line), lato, quol in zip(SAMPLE.items(), *self.shape_both(lines)):
            with self.subTest(script=script):
                self.assertEqual(quol[0], lato[0], "the same glyphs")
                lato_kern = pair_kerning(lato, self.advances)
                quol_kern = pair_kerning(quol, self.advances)
                names = quol[0]
                kept = [i for i in range(len(names) - 1) if (names[i], names[i + 1]) in self.kern]
                for i in range(len(names)):
                    expected = lato_kern[i] if i in kept else 0
                    self.assertEqual(quol_kern[i], expected, "after %s in %r" % (names[i], line))
                kerned = [i for i in kept if lato_kern[i]]
                self.assertGreaterEqual(len(kerned), 8, "the sample should exercise the kerning")


def fixture_font(path):
    """A font whose kern feature has two lookups. The first has four subtables: a glyph pair
    A V -100; glyph pairs A V -50 (too late: the first subtable decided A V) and A W -30; a
    class subtable covering B, B V -70 and -5 for B before anything else (class 0); and glyph
    pairs B W -40 (never reached: the class subtable decided every pair after B) and A o -20.
    The second lookup adds A V -10 and has T o -80."""
    names = [".notdef", "space", "A", "B", "T", "V", "W", "o"]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({ord(n): n for n in names if len(n) == 1} | {0x20: "space"})
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((450, 700))
    pen.lineTo((450, 0))
    pen.closePath()
    box = pen.glyph()
    builder.setupGlyf({n: box if n != "space" else TTGlyphPen(None).glyph() for n in names})
    builder.setupHorizontalMetrics({n: (500, 50 if n != "space" else 0) for n in names})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Kern Fixture", "styleName": "Regular"})
    builder.setupOS2()
    builder.setupPost()
    builder.addOpenTypeFeatures("languagesystem DFLT dflt;\n"
                                "lookup FIRST { pos A V -100; } FIRST;\n"
                                "lookup SECOND { pos A V -10; pos T o -80; } SECOND;\n"
                                "feature kern { lookup FIRST; lookup SECOND; } kern;\n")
    font = builder.font
    glyph_map = font.getReverseGlyphMap()

    def advance(value):
        return otl.buildValue({"XAdvance": value}), None

    def glyph_pairs(pairs):
        return otl.buildPairPosGlyphsSubtable({p: advance(v) for p, v in pairs.items()},
                                              glyph_map, valueFormat1=4, valueFormat2=0)

    classes = otl.buildPairPosClassesSubtable({(("B",), ("V",)): advance(-70)}, glyph_map,
                                              valueFormat1=4, valueFormat2=0)
    row = classes.Class1Record[classes.ClassDef1.classDefs.get("B", 0)]
    row.Class2Record[0].Value1 = otl.buildValue({"XAdvance": -5})
    first = font["GPOS"].table.LookupList.Lookup[0]
    first.SubTable = [glyph_pairs({("A", "V"): -100}),
                      glyph_pairs({("A", "V"): -50, ("A", "W"): -30}),
                      classes,
                      glyph_pairs({("B", "W"): -40, ("A", "o"): -20})]
    first.SubTableCount = len(first.SubTable)
    font.save(path)


class ReadingPairPositioning(unittest.TestCase):
    def test_first_matching_subtable_wins_and_lookups_add_up_as_in_harfbuzz(self):
        os.makedirs(WORK, exist_ok=True)
        with tempfile.TemporaryDirectory(dir=WORK) as folder:
            path = os.path.join(folder, "kern-fixture.ttf")
            fixture_font(path)
            font = TTFont(path)
            read = sfnt.generator().gpos_kerning(font)
            self.assertEqual(read, {("A", "V"): -110, ("A", "W"): -30, ("A", "o"): -20,
                                    ("B", "V"): -70, ("B", "space"): -5, ("B", "A"): -5,
                                    ("B", "B"): -5, ("B", "T"): -5, ("B", "W"): -5,
                                    ("B", "o"): -5, ("B", ".notdef"): -5, ("T", "o"): -80})
            chars = {glyph: chr(code) for code, glyph in font.getBestCmap().items()}
            pairs = [(a, b) for a in sorted(chars) for b in sorted(chars)]
            shaped = hb_shape(path, [chars[a] + chars[b] for a, b in pairs])
            advances = {name: width for name, (width, _) in font["hmtx"].metrics.items()}
            for pair, result in zip(pairs, shaped):
                with self.subTest(pair="%s %s" % pair):
                    self.assertEqual(pair_kerning(result, advances)[0], read.get(pair, 0))


if __name__ == "__main__":
    unittest.main()
