# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The bundle's Info.plist, as CMake writes it on a Mac, in the form Apple's checks want and with
every key that Qt's own template for a macOS app sets: a property list, no string left empty
by an unset setting, versions of integers and periods (three for the one users see), an
identifier of letters, digits, hyphens and periods, the executable the bundle carries and the
icon, a short name, the development region, NSApplication as the principal class, drawn at the
screen's resolution and free to use either graphics processor, and a minimum system that the Qt
of the release runs on."""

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
    parser.add_argument("--executable", required=True, help="the name of the bundle's program")
    args = parser.parse_args()

    with open(args.plist, "rb") as file:
        info = plistlib.load(file)

    short_version = str(info.get("CFBundleShortVersionString"))

    def text(holds):
        return lambda v: isinstance(v, str) and bool(holds(v))

    # key: (what it must be, is it so); the keys of Qt's template, and the one its qmake
    # template adds (NSHighResolutionCapable).
    rules = {
        "CFBundleInfoDictionaryVersion": ("6.0", lambda v: v == "6.0"),
        "CFBundlePackageType": ("APPL", lambda v: v == "APPL"),
        "CFBundleName": ("a name of at most 15 characters", text(lambda v: 0 < len(v) <= 15)),
        "CFBundleIdentifier": ("letters, digits, hyphens and periods",
                               text(lambda v: re.fullmatch(r"[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+", v))),
        "CFBundleExecutable": (args.executable, lambda v: v == args.executable),
        "CFBundleShortVersionString": ("three integers", text(lambda v: re.fullmatch(
            rf"{INTEGERS}\.{INTEGERS}\.{INTEGERS}", v))),
        "CFBundleVersion": ("integers and periods, beginning with the short version",
                            text(lambda v: re.fullmatch(rf"{INTEGERS}(\.{INTEGERS})*", v)
                                 and (v + ".").startswith(short_version + "."))),
        "LSMinimumSystemVersion": (f"a macOS version, {args.oldest_macos} or later", text(
            lambda v: re.fullmatch(rf"{INTEGERS}\.{INTEGERS}(\.{INTEGERS})?", v)
            and version_tuple(v) >= version_tuple(args.oldest_macos))),
        "NSHumanReadableCopyright": ("a copyright notice", text(lambda v: v.strip())),
        "CFBundleIconFile": (f"an .icns file in {args.icon_folder}", text(
            lambda v: v.endswith(".icns") and os.path.isfile(os.path.join(args.icon_folder, v)))),
        "CFBundleDevelopmentRegion": ("a language (en, de-CH)",
                                      text(lambda v: re.fullmatch(r"[a-z]{2,3}([-_][A-Za-z0-9]+)*", v))),
        "NSPrincipalClass": ("NSApplication", lambda v: v == "NSApplication"),
        "NSHighResolutionCapable": ("<true/>", lambda v: v is True),
        "NSSupportsAutomaticGraphicsSwitching": ("<true/>", lambda v: v is True),
    }
    faults = []
    for key, value in info.items():
        if isinstance(value, str) and not value.strip():
            faults.append(f"{key} is empty: its setting is not set")
    for key, (wanted, holds) in rules.items():
        value = info.get(key)
        if not holds(value):
            faults.append(f"{key} is {'missing' if value is None else repr(value)}, not {wanted}")
    for fault in faults:
        print(fault)
    print(f"{args.plist}: {len(info)} keys, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
