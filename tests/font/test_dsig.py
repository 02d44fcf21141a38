# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The signature block is DER that openssl reads: a PKCS#7 SignedData with
no certificate and no signer, whose content is the SHA-256 of the font
without its DSIG table."""

import hashlib
import re
import shutil
import struct
import subprocess
import unittest

import sfnt


def signature():
    dsig = sfnt.tables(sfnt.read_font())["DSIG"]
    _, length, offset = struct.unpack(">III", dsig[8:20])
    return dsig[offset + 8:offset + length]


def openssl(*args):
    tool = shutil.which("openssl")
    if tool is None:
        raise AssertionError("openssl is not installed (Debian package openssl)")
    run = subprocess.run([tool, *args], input=signature(), capture_output=True)
    if run.returncode != 0:
        raise AssertionError("openssl %s failed: %s" % (" ".join(args), run.stderr.decode()))
    return run.stdout.decode()


class Signature(unittest.TestCase):
    def test_asn1parse_reads_the_whole_block_and_finds_the_digest(self):
        out = openssl("asn1parse", "-inform", "DER")
        objects = re.findall(r"prim: OBJECT\s+:(\S+)", out)
        self.assertEqual(objects, ["pkcs7-signedData", "sha256", "pkcs7-data"])
        octets = re.findall(r"prim: OCTET STRING\s+\[HEX DUMP\]:([0-9A-F]+)", out)
        digest = hashlib.sha256(sfnt.without_table(sfnt.read_font(), "DSIG")).hexdigest()
        self.assertEqual(octets, [digest.upper()])
        first = re.match(r"\s*0:d=0\s+hl=(\d+)\s+l=\s*(\d+)", out)
        self.assertEqual(int(first.group(1)) + int(first.group(2)), len(signature()),
                         "the DER covers the block exactly")

    def test_pkcs7_claims_no_signer_and_no_certificate(self):
        out = openssl("pkcs7", "-inform", "DER", "-print", "-noout")
        self.assertRegex(out, r"type: pkcs7-signedData")
        self.assertRegex(out, r"cert:\s*<ABSENT>")
        self.assertRegex(out, r"signer_info:\s*<EMPTY>")


if __name__ == "__main__":
    unittest.main()
