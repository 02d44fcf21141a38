# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The committed resources/quol.ttf has the profile the installer ships:
container and checksums, head/maxp, OS/2, cmap, kern, post and hinting,
DSIG and name, each checked from the file's bytes or through fontTools."""

import codecs
import hashlib
import logging
import struct
import unittest

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.O_S_2f_2 import intersectUnicodeRanges

import sfnt

TABLES = ["DSIG", "OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "kern",
          "loca", "maxp", "name", "post", "prep"]
GLYPHS = 1846
KERN_PAIRS = 792
# Share of Lato's kerning effect on the word lists that Quol's pairs keep, by script, as built
# (Latin 96.2%, Greek 95.8%, Cyrillic 94.9%; Lato's largest legacy pairs kept 7.5%, 0 and 0).
KEPT_SHARE_FLOOR = {"Latin": 0.955, "Greek": 0.95, "Cyrillic": 0.94}
OBJ = 0xFFFC

logging.getLogger("fontTools").setLevel(logging.ERROR)  # Lato's head dates draw a warning
DATA = sfnt.read_font()
RAW = sfnt.tables(DATA)
FONT = TTFont(sfnt.FONT)
LATO = TTFont(sfnt.LATO)


def unicode_cmap(font):
    return font["cmap"].getcmap(3, 1).cmap


class Container(unittest.TestCase):
    def test_truetype_outlines_and_exactly_the_fifteen_tables_sorted(self):
        self.assertEqual(DATA[:4], b"\x00\x01\x00\x00")
        header, entries = sfnt.directory(DATA)
        self.assertEqual([e.tag for e in entries], TABLES)
        self.assertEqual(header.num_tables, 15)
        self.assertEqual((header.search_range, header.entry_selector, header.range_shift),
                         (128, 3, 112))

    def test_tables_are_aligned_disjoint_and_inside_the_file(self):
        _, entries = sfnt.directory(DATA)
        spans = sorted((e.offset, e.offset + e.length, e.tag) for e in entries)
        self.assertGreaterEqual(spans[0][0], 12 + 16 * len(entries))
        for (start, end, tag), (next_start, _, next_tag) in zip(spans, spans[1:]):
            self.assertEqual(start % 4, 0, tag)
            self.assertLessEqual(end, next_start, "%s overlaps %s" % (tag, next_tag))
        self.assertLessEqual(spans[-1][1], len(DATA))
        self.assertLess(len(DATA) - spans[-1][1], 4, "bytes after the last table")

    def test_every_table_checksum_and_the_checksum_adjustment(self):
        for e in sfnt.directory(DATA)[1]:
            with self.subTest(table=e.tag):
                table = DATA[e.offset:e.offset + e.length]
                if e.tag == "head":
                    table = table[:8] + b"\0\0\0\0" + table[12:]
                self.assertEqual(e.checksum, sfnt.checksum(table))
        head = [e for e in sfnt.directory(DATA)[1] if e.tag == "head"][0]
        adjustment = struct.unpack(">I", DATA[head.offset + 8:head.offset + 12])[0]
        zeroed = DATA[:head.offset + 8] + b"\0\0\0\0" + DATA[head.offset + 12:]
        self.assertEqual(adjustment, (0xB1B0AFBA - sfnt.checksum(zeroed)) & 0xFFFFFFFF)


class HeadAndMaxp(unittest.TestCase):
    def test_fields(self):
        head, maxp = RAW["head"], RAW["maxp"]
        rows = [
            ("head version", struct.unpack(">I", head[0:4])[0], 0x00010000),
            ("font revision 3.004 as 16.16", struct.unpack(">I", head[4:8])[0],
             round(3.004 * 65536)),
            ("magic number", struct.unpack(">I", head[12:16])[0], 0x5F0F3CF5),
            ("units per em", struct.unpack(">H", head[18:20])[0], 2000),
            ("long loca offsets", struct.unpack(">h", head[50:52])[0], 1),
            ("glyph data format", struct.unpack(">h", head[52:54])[0], 0),
            ("maxp version 1.0 (TrueType)", struct.unpack(">I", maxp[0:4])[0], 0x00010000),
            ("glyphs", struct.unpack(">H", maxp[4:6])[0], GLYPHS),
            ("glyph order", len(FONT.getGlyphOrder()), GLYPHS),
            ("loca entries", len(RAW["loca"]), 4 * (GLYPHS + 1)),
        ]
        for what, actual, expected in rows:
            with self.subTest(what):
                self.assertEqual(actual, expected)

    def test_bounds_and_horizontal_metrics_fit_the_glyphs_kept(self):
        glyf, hmtx = FONT["glyf"], FONT["hmtx"]
        drawn = [(n, glyf[n]) for n in FONT.getGlyphOrder() if glyf[n].numberOfContours != 0]
        head, hhea = FONT["head"], FONT["hhea"]
        rows = [
            ("head xMin", head.xMin, min(g.xMin for _, g in drawn)),
            ("head yMin", head.yMin, min(g.yMin for _, g in drawn)),
            ("head xMax", head.xMax, max(g.xMax for _, g in drawn)),
            ("head yMax", head.yMax, max(g.yMax for _, g in drawn)),
            ("hhea advanceWidthMax", hhea.advanceWidthMax,
             max(hmtx[n][0] for n in FONT.getGlyphOrder())),
            ("hhea minLeftSideBearing", hhea.minLeftSideBearing,
             min(hmtx[n][1] for n, _ in drawn)),
            ("hhea minRightSideBearing", hhea.minRightSideBearing,
             min(hmtx[n][0] - hmtx[n][1] - (g.xMax - g.xMin) for n, g in drawn)),
            ("hhea xMaxExtent", hhea.xMaxExtent,
             max(hmtx[n][1] + (g.xMax - g.xMin) for n, g in drawn)),
            ("maxp maxContours", FONT["maxp"].maxContours,
             max(g.numberOfContours for _, g in drawn)),
        ]
        for what, actual, expected in rows:
            with self.subTest(what):
                self.assertEqual(actual, expected)
        for name, glyph in drawn:
            if hmtx[name][1] != glyph.xMin:  # head flags bit 1: left side bearing at x = 0
                self.fail("%s: left side bearing %d, xMin %d" % (name, hmtx[name][1], glyph.xMin))


class OS2(unittest.TestCase):
    os2 = FONT["OS/2"]

    def test_version_3_fields(self):
        rows = [
            ("table size of version 3", len(RAW["OS/2"]), 96),
            ("version", self.os2.version, 3),
            ("fsType: installable embedding", self.os2.fsType, 0),
            ("weight class", self.os2.usWeightClass, 400),
            ("width class", self.os2.usWidthClass, 5),
            ("fsSelection: regular, typographic metrics as Lato's", self.os2.fsSelection, 0xC0),
            ("first char index", self.os2.usFirstCharIndex, 0x0000),
            ("last char index", self.os2.usLastCharIndex, OBJ),
            ("max context: kern pairs", self.os2.usMaxContext, 2),
        ]
        for what, actual, expected in rows:
            with self.subTest(what):
                self.assertEqual(actual, expected)

    def test_unicode_ranges_are_those_of_the_characters_kept(self):
        bits = self.os2.getUnicodeRanges()
        self.assertEqual(bits, intersectUnicodeRanges(unicode_cmap(FONT)))
        for bit, block, expected in [(0, "Basic Latin", True), (7, "Greek and Coptic", True),
                                     (9, "Cyrillic", True), (69, "Specials (U+FFFC)", True),
                                     (30, "Greek Extended", False),
                                     (60, "Private Use Area", False)]:
            with self.subTest(block):
                self.assertEqual(bit in bits, expected)

    def test_code_pages_are_those_covered_in_full(self):
        bits = {b for b in range(32) if self.os2.ulCodePageRange1 >> b & 1}
        bits |= {b + 32 for b in range(32) if self.os2.ulCodePageRange2 >> b & 1}
        self.assertEqual(bits, {0, 1, 2, 3, 4, 7, 8, 29})
        cmap = unicode_cmap(FONT)
        for bit, codec in [(0, "cp1252"), (1, "cp1250"), (2, "cp1251"), (3, "cp1253"),
                           (4, "cp1254"), (7, "cp1257"), (8, "cp1258")]:
            with self.subTest(codec):
                chars = {ord(c) for c in bytes(range(0x20, 0x100)).decode(codec, "ignore")}
                self.assertFalse(chars - {0x7F} - set(cmap))
        missing = {ord(c) for c in codecs.decode(bytes(range(0x20, 0x100)), "mac_roman")}
        self.assertEqual(missing - {0x7F} - set(cmap), {0xF8FF}, "Mac Roman: only Apple's logo")

    def test_average_width_recomputed_and_vertical_metrics_kept_from_lato(self):
        widths = [hmtx[0] for hmtx in FONT["hmtx"].metrics.values() if hmtx[0] > 0]
        self.assertEqual(self.os2.xAvgCharWidth, round(sum(widths) / len(widths)))
        for table, field in [("hhea", "ascent"), ("hhea", "descent"), ("hhea", "lineGap"),
                             ("OS/2", "sTypoAscender"), ("OS/2", "sTypoDescender"),
                             ("OS/2", "sTypoLineGap"), ("OS/2", "usWinAscent"),
                             ("OS/2", "usWinDescent")]:
            with self.subTest(table + " " + field):
                self.assertEqual(getattr(FONT[table], field), getattr(LATO[table], field))
        self.assertEqual(self.os2.fsSelection & 0x80, LATO["OS/2"].fsSelection & 0x80,
                         "use the typographic metrics, as Lato says")
        lines = [FONT["hhea"].ascent - FONT["hhea"].descent + FONT["hhea"].lineGap,
                 self.os2.sTypoAscender - self.os2.sTypoDescender + self.os2.sTypoLineGap,
                 self.os2.usWinAscent + self.os2.usWinDescent]
        self.assertEqual(lines, [2400] * 3, "1.2 em from line to line whichever set is read")


class Cmap(unittest.TestCase):
    def test_three_subtables_in_their_formats(self):
        subtables = [(t.platformID, t.platEncID, t.format) for t in FONT["cmap"].tables]
        self.assertEqual(subtables, [(0, 3, 4), (1, 0, 6), (3, 1, 4)])
        self.assertEqual(FONT["cmap"].getcmap(0, 3).cmap, unicode_cmap(FONT))

    def test_characters_from_u0000_to_ufffc(self):
        cmap = unicode_cmap(FONT)
        self.assertEqual((min(cmap), max(cmap)), (0x0000, OBJ))
        self.assertFalse(set(range(0x20, 0x7F)) - set(cmap), "printable ASCII")
        obj = FONT["glyf"][cmap[OBJ]]
        self.assertGreater(obj.numberOfContours, 0, "U+FFFC has an outline")
        self.assertEqual(FONT.getGlyphOrder()[0], ".notdef")

    def test_macintosh_roman_codes_map_the_same_glyphs(self):
        mac, uni = FONT["cmap"].getcmap(1, 0).cmap, unicode_cmap(FONT)
        self.assertGreater(len(mac), 200)
        # Lato keeps Apple's older reading of 0xBD as the ohm sign.
        older = {0xBD: 0x2126}
        for code, glyph in sorted(mac.items()):
            char = older.get(code, ord(bytes([code]).decode("mac_roman")))
            self.assertEqual(glyph, uni.get(char), "Mac Roman 0x%02X" % code)

    def test_glyph_set_is_blocks_of_lato_with_nothing_unreachable(self):
        cmap, glyf = unicode_cmap(FONT), FONT["glyf"]
        reachable = {".notdef"} | set(cmap.values())
        for name in sorted(reachable):
            if glyf[name].isComposite():
                reachable |= {c.glyphName for c in glyf[name].components}
        self.assertEqual(set(FONT.getGlyphOrder()), reachable)
        for char, kept in [("é", True), ("ß", True), ("Ω", True), ("ж", True), ("ɛ", True),
                           ("ự", True), ("€", True), ("ﬁ", True), ("ᴀ", True),
                           ("\u1F00", False), ("\uF8FF", False), ("\u1D80", False)]:
            with self.subTest(char="U+%04X" % ord(char)):
                self.assertEqual(ord(char) in cmap, kept)
        lato = LATO.getBestCmap()
        for char, glyph in sorted(cmap.items()):
            if char != OBJ:
                self.assertEqual(glyph, lato.get(char), "U+%04X keeps Lato's glyph" % char)


class Kern(unittest.TestCase):
    def test_one_horizontal_format_0_subtable_sorted_for_binary_search(self):
        kern = RAW["kern"]
        version, count = struct.unpack(">HH", kern[:4])
        sub_version, length, fmt, coverage = struct.unpack(">HHBB", kern[4:10])
        pairs, search_range, selector, range_shift = struct.unpack(">HHHH", kern[10:18])
        self.assertEqual((version, count, sub_version, fmt, coverage), (0, 1, 0, 0, 1))
        self.assertEqual(pairs, KERN_PAIRS)
        self.assertEqual(length, 14 + 6 * pairs)
        self.assertEqual(len(kern), 4 + length)
        power = 1 << (pairs.bit_length() - 1)
        self.assertEqual((search_range, selector, range_shift),
                         (6 * power, power.bit_length() - 1, 6 * (pairs - power)))
        keys = [struct.unpack(">I", kern[18 + 6 * i:22 + 6 * i])[0] for i in range(pairs)]
        self.assertEqual(keys, sorted(set(keys)), "strictly ascending (left << 16 | right)")

    def test_pairs_keep_most_of_lato_s_kerning_on_the_text_of_each_script(self):
        """Lato's kerning effect on the word lists that Quol's pairs keep: before, with
        Lato's largest legacy pairs, little in Latin and nothing elsewhere."""
        generator = sfnt.generator()
        source = generator.gpos_kerning(LATO)
        frequencies = generator.pair_frequencies(generator.corpus_pair_counts(),
                                                 unicode_cmap(FONT))
        gid = FONT.getReverseGlyphMap()
        legacy = {pair: value for pair, value in LATO["kern"].kernTables[0].kernTable.items()
                  if pair[0] in gid and pair[1] in gid}
        old = generator.largest_legacy_pairs(legacy, gid)
        before = generator.shares_by_script(frequencies, source, old)
        after = generator.shares_by_script(frequencies, source, FONT["kern"].kernTables[0].kernTable)
        for script, floor in KEPT_SHARE_FLOOR.items():
            with self.subTest(script):
                self.assertGreaterEqual(after[script], floor,
                                        "%s: %.1f%% before, %.1f%% now"
                                        % (script, 100 * before[script], 100 * after[script]))
                self.assertGreater(after[script] - before[script], 0.8)


class PostAndHinting(unittest.TestCase):
    def test_post_version_2_with_a_name_per_glyph(self):
        post = RAW["post"]
        self.assertEqual(struct.unpack(">I", post[:4])[0], 0x00020000)
        self.assertEqual(struct.unpack(">H", post[32:34])[0], GLYPHS)
        names = FONT.getGlyphOrder()
        self.assertEqual(len(set(names)), GLYPHS)
        self.assertEqual(unicode_cmap(FONT)[ord("A")], "A")

    def test_hinting_is_lato_s(self):
        lato_raw = sfnt.tables(sfnt.read_font(sfnt.LATO))
        for tag in ["cvt ", "fpgm", "prep"]:
            with self.subTest(tag):
                self.assertTrue(RAW[tag])
                self.assertEqual(RAW[tag], lato_raw[tag])
        glyf, lato_glyf = FONT["glyf"], LATO["glyf"]
        hinted = 0
        for name in FONT.getGlyphOrder():
            glyph = glyf[name]
            if name == FONT.getBestCmap()[OBJ] or not hasattr(glyph, "program"):
                continue
            code = glyph.program.getBytecode()
            self.assertEqual(code, lato_glyf[name].program.getBytecode(), name)
            hinted += bool(code)
        self.assertGreater(hinted, GLYPHS // 2, "glyph programs kept")


class Dsig(unittest.TestCase):
    def test_one_format_1_signature_block(self):
        dsig = RAW["DSIG"]
        version, count, flags = struct.unpack(">IHH", dsig[:8])
        self.assertEqual((version, count, flags), (1, 1, 0))
        fmt, length, offset = struct.unpack(">III", dsig[8:20])
        self.assertEqual(fmt, 1)
        self.assertEqual(offset + length, len(dsig))
        reserved1, reserved2, sig_length = struct.unpack(">HHI", dsig[offset:offset + 8])
        self.assertEqual((reserved1, reserved2, sig_length), (0, 0, length - 8))
        signature = dsig[offset + 8:]
        self.assertEqual(signature[0], 0x30, "DER SEQUENCE")
        digest = hashlib.sha256(sfnt.without_table(DATA, "DSIG")).digest()
        self.assertTrue(signature.endswith(b"\x04\x20" + digest + b"\x31\x00"),
                        "content is the digest of the font without DSIG, no signers follow")


class Names(unittest.TestCase):
    IDS = list(range(13)) + [14]

    def text(self, name_id, platform=3):
        record = FONT["name"].getName(name_id, platform, 1 if platform == 3 else 0,
                                      0x409 if platform == 3 else 0)
        self.assertIsNotNone(record, "name %d, platform %d" % (name_id, platform))
        return record.toUnicode()

    def test_the_28_records(self):
        keys = sorted((n.platformID, n.platEncID, n.langID, n.nameID) for n in FONT["name"].names)
        expected = sorted([(1, 0, 0, i) for i in self.IDS] + [(3, 1, 0x409, i) for i in self.IDS])
        self.assertEqual(keys, expected)
        for name_id in self.IDS:
            self.assertEqual(self.text(name_id, 1), self.text(name_id, 3), "name %d" % name_id)

    def test_values(self):
        vendor = FONT["OS/2"].achVendID
        self.assertRegex(vendor, r"^[\x21-\x7e]{4}$")
        for name_id, expected in [(1, "Quol"), (2, "Regular"), (3, "3.004;%s;Quol" % vendor),
                                  (4, "Quol"), (5, "Version 3.004 2012"), (6, "Quol"),
                                  (14, "http://scripts.sil.org/OFL")]:
            with self.subTest(name_id=name_id):
                self.assertEqual(self.text(name_id), expected)

    def test_maker_texts_tell_of_lato(self):
        lato_notice = LATO["name"].getDebugName(0).strip()
        self.assertIn(lato_notice, self.text(0))
        for name_id in [0, 7, 8, 9, 10]:
            with self.subTest(name_id=name_id):
                self.assertRegex(self.text(name_id), r"[Mm]odified version of Lato")
        for name_id in [11, 12]:
            self.assertRegex(self.text(name_id), r"^https?://\S+$")
        for name_id in [1, 3, 4, 6]:
            for platform in [1, 3]:
                self.assertNotIn("lato", self.text(name_id, platform).lower(),
                                 "reserved font name in name %d" % name_id)


if __name__ == "__main__":
    unittest.main()
