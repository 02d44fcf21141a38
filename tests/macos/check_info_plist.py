# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The bundle's Info.plist, as CMake writes it on a Mac, in the form Apple's checks want: a
property list of strings, none left empty by an unset setting, versions of integers and
periods (three for the one users see), an identifier of letters, digits, hyphens and periods,
the icon the bundle carries, and a minimum system that the Qt of the release runs on."""

import argparse
import os
import plistlib
import re
import sys

INTEGERS = r"(0|[1-9][0-9]*)"


def version_tuple(text):
    return tuple(int(part) for part in text.split("."))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("plist")
    parser.add_argument("--icon-folder", required=True)
    parser.add_argument("--oldest-macos", required=True, help="of the Qt a release is built with")
    args = parser.parse_args()

    with open(args.plist, "rb") as file:
        info = plistlib.load(file)

    short_version = str(info.get("CFBundleShortVersionString"))
    # key: (what it must be, is it so)
    rules = {
        "CFBundleShortVersionString": ("three integers", lambda v: re.fullmatch(
            rf"{INTEGERS}\.{INTEGERS}\.{INTEGERS}", v)),
        "CFBundleVersion": ("integers and periods, beginning with the short version",
                            lambda v: re.fullmatch(rf"{INTEGERS}(\.{INTEGERS})*", v)
                            and (v + ".").startswith(short_version + ".")),
        "CFBundleIdentifier": ("letters, digits, hyphens and periods",
                               lambda v: re.fullmatch(r"[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+", v)),
        "CFBundleIconFile": (f"an .icns file in {args.icon_folder}", lambda v: v.endswith(".icns")
                             and os.path.isfile(os.path.join(args.icon_folder, v))),
        "CFBundlePackageType": ("APPL", lambda v: v == "APPL"),
        "CFBundleInfoDictionaryVersion": ("6.0", lambda v: v == "6.0"),
        "LSMinimumSystemVersion": (f"a macOS version, {args.oldest_macos} or later", lambda v:
                                   re.fullmatch(rf"{INTEGERS}\.{INTEGERS}(\.{INTEGERS})?", v)
                                   and version_tuple(v) >= version_tuple(args.oldest_macos)),
    }
    faults = []
    for key, value in info.items():
        if isinstance(value, str) and not value.strip():
            faults.append(f"{key} is empty: its setting is not set")
    for key, (wanted, holds) in rules.items():
        value = info.get(key)
        if not isinstance(value, str) or not holds(value):
            faults.append(f"{key} is {value!r}, not {wanted}")
    for fault in faults:
        print(fault)
    print(f"{args.plist}: {len(info)} keys, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
