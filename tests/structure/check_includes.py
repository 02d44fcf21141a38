# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The program's folders and the arrows between them, read from the includes: what each file of
wizard/, install/, resources/, platform/ and save/ includes (the layouts' .ui files by the
headers that uic's code includes). Prints the arrows between folders, then fails on an arrow that
runs back up the order wizard -> install -> platform -> save (the layouts sit beside install:
the wizard includes them, they include the platform's controls), on the save asking for Qt, on
a circle between the units of one folder (a unit: Name.h with Name.cpp, and Name_linux.cpp or
Name_mac.cpp beside them), and on an include it cannot place.

Usage: check_includes.py [ROOT]   (the checkout's top folder; by default the one this is in)"""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree

# Floor of each folder: an arrow may only point to a lower floor.
FLOORS = {"wizard": 4, "install": 3, "resources": 3, "platform": 2, "save": 1}
ORDER = "wizard -> install -> platform -> save (the layouts, resources/, beside install)"
# Outside the program's folders.
QT, SYSTEM = "Qt", "system"
# What a folder may not ask for outside the program.
FORBIDDEN_OUTSIDE = {"save": {QT}}

SOURCE_ENDINGS = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
QT_HEADER = re.compile(r"^(Q[A-Za-z0-9]*$|Qt[A-Za-z]*/|qpa/|private/|q[a-z0-9_]+\.h$)")
SYSTEM_SUFFIX = re.compile(r"_(linux|mac)$")


def unit_of(path):
    """The unit a file belongs to: its folder and its name without ending and system suffix."""
    stem = os.path.splitext(path)[0]
    return SYSTEM_SUFFIX.sub("", stem)


def folder_of(path):
    return path.split("/", 1)[0]


def program_files(root):
    files = []
    for folder in FLOORS:
        top = os.path.join(root, folder)
        for here, subfolders, names in os.walk(top):
            subfolders.sort()
            for name in sorted(names):
                if name.endswith(SOURCE_ENDINGS + (".ui",)):
                    files.append(os.path.relpath(os.path.join(here, name), root))
    return files


def includes_of_source(root, path):
    """[(what it names, where: a program file, QT, SYSTEM or None when it cannot be placed)]."""
    with open(os.path.join(root, path), encoding="utf-8") as source:
        text = source.read()
    found = []
    for kind, name in INCLUDE.findall(text):
        found.append((name, place(root, path, kind, name)))
    return found


def place(root, includer, kind, name):
    if kind == "<":
        return QT if QT_HEADER.match(name) else SYSTEM
    # uic's code for a layout, from the build's own folders.
    if layout := re.fullmatch(r"ui_(\w+)\.h", name):
        candidate = f"resources/{layout[1]}.ui"
        return candidate if os.path.isfile(os.path.join(root, candidate)) else None
    # moc's code for the unit itself.
    if re.fullmatch(r"(moc_\w+\.cpp|\w+\.moc)", name):
        return includer
    for base in (root, os.path.join(root, os.path.dirname(includer))):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, root)
    return None


def includes_of_layout(root, path, notes):
    """The headers uic's code for a layout includes: those of its custom widgets, but for the
    form it lays out, which is the layout's own class (the form and its layout are one unit kept
    in two folders) and goes as a note."""
    tree = ElementTree.parse(os.path.join(root, path))
    top = tree.getroot().find("widget")
    own_class = top.get("class") if top is not None else None
    found = []
    for widget in tree.getroot().iter("customwidget"):
        header = widget.findtext("header", "").strip()
        if not header:
            continue
        where = place(root, path, "\"", header)
        if widget.findtext("class") == own_class:
            notes.append(f"{path} lays out {own_class} of {where or header}: one form, not an arrow")
            continue
        if (header, where) not in found:
            found.append((header, where))
    return found


def circles(edges):
    """The groups of units that reach each other (Tarjan's strongly connected components)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(unit):
        index[unit] = low[unit] = counter[0]
        counter[0] += 1
        stack.append(unit)
        on_stack.add(unit)
        for other in sorted(edges.get(unit, ())):
            if other not in index:
                visit(other)
                low[unit] = min(low[unit], low[other])
            elif other in on_stack:
                low[unit] = min(low[unit], index[other])
        if low[unit] == index[unit]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == unit:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for unit in sorted(edges):
        if unit not in index:
            visit(unit)
    return groups


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    faults, notes = [], []
    between = {}  # (from folder, to folder or QT/SYSTEM): [file -> file]
    within = {}   # folder: {unit: {unit}}
    files = program_files(root)
    if not files:
        print(f"FAILED  no program files under {root}")
        return 1
    for path in files:
        found = (includes_of_layout(root, path, notes) if path.endswith(".ui")
                 else includes_of_source(root, path))
        source_folder = folder_of(path)
        for name, where in found:
            if where is None:
                faults.append(f"{path} includes \"{name}\", which is no file of the program's "
                              "folders, nor Qt's or the system's")
                continue
            if where in (QT, SYSTEM) or folder_of(where) not in FLOORS:
                target = where if where in (QT, SYSTEM) else folder_of(where)
                between.setdefault((source_folder, target), []).append(f"{path} -> <{name}>")
                if target in FORBIDDEN_OUTSIDE.get(source_folder, ()):
                    faults.append(f"{path} includes <{name}>: {source_folder}/ asks nothing of "
                                  f"{target}")
                continue
            target_folder = folder_of(where)
            if target_folder == source_folder:
                if unit_of(where) != unit_of(path):
                    within.setdefault(source_folder, {}).setdefault(unit_of(path), set()).add(
                        unit_of(where))
                continue
            between.setdefault((source_folder, target_folder), []).append(f"{path} -> {where}")
            if FLOORS[target_folder] >= FLOORS[source_folder]:
                faults.append(f"{path} includes {where}: an arrow {source_folder} -> "
                              f"{target_folder} against the order {ORDER}")

    print("Arrows between the program's folders (file -> what it includes):")
    ranked = sorted(between, key=lambda pair: (-FLOORS[pair[0]], pair[0],
                                               -FLOORS.get(pair[1], 0), pair[1]))
    for source_folder, target in ranked:
        lines = between[(source_folder, target)]
        print(f"  {source_folder} -> {target}  ({len(lines)})")
        if target not in (QT, SYSTEM):
            for line in sorted(lines):
                print(f"      {line}")
    for folder in FLOORS:
        units = within.get(folder, {})
        arrows = sum(len(targets) for targets in units.values())
        print(f"  inside {folder}: {arrows} arrows between its units")
        for unit in sorted(units):
            names = ", ".join(os.path.basename(other) for other in sorted(units[unit]))
            print(f"      {unit} -> {names}")
    for note in notes:
        print(f"  note: {note}")
    for folder in FLOORS:
        for group in circles(within.get(folder, {})):
            faults.append(f"a circle inside {folder}/: {', '.join(group)} include each other, "
                          "each through the others")

    for fault in faults:
        print(f"FAULT   {fault}")
    verdict = "OK" if not faults else "FAILED"
    print(f"[ structure ] {verdict}: {len(files)} files of {len(FLOORS)} folders, "
          f"{sum(len(v) for k, v in between.items() if k[1] in FLOORS)} includes between folders,"
          f" {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
