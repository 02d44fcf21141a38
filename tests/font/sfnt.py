# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""Byte-level reading of an sfnt file for the font tests.

fontTools recomputes checksums, offsets and table order when it reads or
writes a font, so the checks of those use this instead.
"""

import importlib.machinery
import importlib.util
import os
import struct
from collections import namedtuple

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FONT = os.path.join(REPO, "resources", "quol.ttf")
GENERATOR = os.path.join(REPO, "tools", "make-quol-font")
LATO = "/usr/share/fonts/truetype/lato/Lato-Regular.ttf"

Header = namedtuple("Header", "version num_tables search_range entry_selector range_shift")
Entry = namedtuple("Entry", "tag checksum offset length")


def generator():
    """tools/make-quol-font as a module, for its reading of Lato's kerning and the word lists."""
    loader = importlib.machinery.SourceFileLoader("make_quol_font", GENERATOR)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def read_font(path=FONT):
    with open(path, "rb") as f:
        return f.read()


def checksum(data):
    data = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def directory(data):
    header = Header(*struct.unpack(">IHHHH", data[:12]))
    entries = []
    for i in range(header.num_tables):
        tag, check, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        entries.append(Entry(tag.decode("latin-1"), check, offset, length))
    return header, entries


def tables(data):
    return {e.tag: data[e.offset:e.offset + e.length] for e in directory(data)[1]}


def without_table(data, drop):
    """The font as it would be without table `drop`: the other tables in
    their file order, the directory sorted by tag, and every checksum,
    head's checksum adjustment included, computed afresh."""
    _, entries = directory(data)
    kept = sorted((e for e in entries if e.tag != drop), key=lambda e: e.offset)
    num = len(kept)
    power = 1 << (num.bit_length() - 1)
    header = struct.pack(">IHHHH", 0x00010000, num, 16 * power, power.bit_length() - 1,
                         16 * (num - power))
    body = b""
    placed = {}
    for e in kept:
        table = data[e.offset:e.offset + e.length]
        if e.tag == "head":
            table = table[:8] + b"\0\0\0\0" + table[12:]
        placed[e.tag] = (12 + 16 * num + len(body), table)
        body += table + b"\0" * (-len(table) % 4)
    dir_bytes = b"".join(struct.pack(">4sIII", tag.encode("latin-1"), checksum(table), offset,
                                     len(table))
                         for tag, (offset, table) in sorted(placed.items()))
    font = bytearray(header + dir_bytes + body)
    head_offset = placed["head"][0]
    font[head_offset + 8:head_offset + 12] = struct.pack(
        ">I", (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)
