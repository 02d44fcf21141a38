# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""Links, for one macOS target, what of the program can be linked where there is no Mac: the
objects that the compile check (compile_for_mac.py) made, with Zig's linker against the
libSystem stubs of that macOS, with the C++ library Zig builds for it.

  link       Two images. save-ARCH, a Mach-O executable: the save with a small driver
             (save_driver.cpp) and every object of the program that needs no Qt; nothing may
             stay undefined. program-ARCH.dylib: every object of the program in one image, in
             which only Qt's symbols may stay undefined, the ones that Debian's Qt libraries
             export (Qt's frameworks for macOS cannot be had here).
  universal  The save's slices made into one universal file with llvm-lipo; its architectures,
             and for each slice its processor, the file type, the one library it loads
             (libSystem) and the minimum macOS it asks for, read back with llvm-objdump.

Any word from the compiler or the linker fails it. Exits 77 (skipped) when a tool is missing."""

import argparse
import os
import re
import subprocess
import sys

WARNINGS = ["-Wall", "-Wextra", "-Werror"]
LIBSYSTEM = "/usr/lib/libSystem.B.dylib"


def skip(why):
    # make test repeats the lines so marked, where a skipped test would show nothing of why.
    print(f"[ macos    ] skipped: {why}")
    return 77


def run(command, environment=None):
    done = subprocess.run(command, capture_output=True, text=True, env=environment)
    return done.returncode, (done.stdout + done.stderr).strip()


def read_index(folder):
    """[(object or None, target, kind, source)] of the compile check's objects; None when the
    compile check did not write its index (a source failed or is missing)."""
    path = os.path.join(folder, "index.txt")
    if not os.path.isfile(path):
        return None
    rows = []
    with open(path, encoding="utf-8") as index:
        for line in index:
            name, target, kind, source = line.rstrip("\n").split("\t")
            rows.append((None if name == "-" else os.path.join(folder, name), target, kind, source))
    return rows


def readable(symbols, mach_o):
    """{symbol: its C++ name, with the C++ library's own namespaces left out}. Qt's ELF names
    and the Mach-O ones differ where a type of the C++ library is part of the name: libstdc++
    puts std::string in std::__cxx11 and tags it [abi:cxx11], libc++ puts it in std::__1."""
    symbols = sorted(symbols)
    # A Mach-O name begins with an underscore of its own, C names too.
    plain = [symbol[1:] if mach_o and symbol.startswith("_") else symbol for symbol in symbols]
    done = subprocess.run(["c++filt"], input="\n".join(plain), capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"c++filt failed:\n{done.stderr}")
    names = done.stdout.split("\n")[:len(symbols)]
    return {symbol: re.sub(r"std::(__cxx11|__1)::|\[abi:cxx11\]", lambda m: "std::" if
                           m.group(0).startswith("std") else "", name)
            for symbol, name in zip(symbols, names)}


def qt_names(nm, libraries):
    """The C++ names (readable) of what Qt's libraries define."""
    symbols = set()
    for library in libraries:
        status, output = run([nm, "-D", "--defined-only", "--format=just-symbols", library])
        if status != 0:
            raise SystemExit(f"{nm} could not read {library}:\n{output}")
        symbols.update(line.split("@")[0] for line in output.splitlines() if line)
    return set(readable(symbols, mach_o=False).values())


def symbols_of(nm, path, which):
    status, output = run([nm, which, "--format=just-symbols", path])
    if status != 0:
        raise SystemExit(f"{nm} could not read {path}:\n{output}")
    return set(output.split())


def needing_qt(nm, objects, qt):
    """The objects that need Qt: those that use a symbol of Qt's, and those that use a symbol
    that one of those defines; and what each object uses."""
    wanted = {obj: symbols_of(nm, obj, "--undefined-only") for obj in objects}
    defined = {obj: symbols_of(nm, obj, "--defined-only") for obj in objects}
    names = readable(set().union(*wanted.values()), mach_o=True)
    needing = {obj for obj in objects if any(names[symbol] in qt for symbol in wanted[obj])}
    while True:
        provided = set().union(*(defined[obj] for obj in needing))
        more = {obj for obj in objects if obj not in needing and wanted[obj] & provided}
        if not more:
            return needing, wanted
        needing |= more


def link(args):
    environment = dict(os.environ, ZIG_GLOBAL_CACHE_DIR=args.cache, ZIG_LOCAL_CACHE_DIR=args.cache)
    rows = read_index(args.objects)
    if rows is None:
        print(f"FAILED: no index of objects in {args.objects}: the compile check for "
              f"{args.target} did not compile every source")
        return 1
    program = [(obj, source) for obj, _, kind, source in rows if kind == "program"]
    unchecked = [source for obj, source in program if obj is None]
    if unchecked or not program:
        print("FAILED: the program's objects are not all there: "
              + (", ".join(unchecked) or "none compiled"))
        return 1
    qt = qt_names(args.nm, args.qt)

    def told(output):
        """The linker's words, each object named by its source."""
        for obj, source in program:
            output = output.replace(obj, os.path.relpath(source, args.include))
        return output

    os.makedirs(args.out, exist_ok=True)
    faults = 0

    # The save's executable: the driver and every object that asks nothing of Qt.
    needing, wanted = needing_qt(args.nm, [obj for obj, _ in program], qt)
    without_qt = [(obj, source) for obj, source in program if obj not in needing]
    driver = os.path.join(args.out, f"save_driver-{args.arch}.o")
    status, output = run([args.zig, "c++", "-target", args.target, "-std=c++20", *WARNINGS,
                          "-I", args.include, "-c", args.driver, "-o", driver], environment)
    if status != 0 or output:
        print(f"FAILED  compiling {args.driver}:\n{output}")
        return 1
    save = os.path.join(args.out, f"save-{args.arch}")
    status, output = run([args.zig, "c++", "-target", args.target, "-Werror", driver,
                          *[obj for obj, _ in without_qt], "-o", save], environment)
    shown = ", ".join(os.path.relpath(source, args.include) for _, source in without_qt)
    if status != 0 or output:
        faults += 1
        print(f"FAILED  the executable of the save and the objects that need no Qt ({shown}):\n"
              f"{told(output)}")
    else:
        print(f"ok      {os.path.basename(save)}: Mach-O executable of the driver and {shown}")

    # The whole program in one image; what stays undefined must be Qt's.
    image = os.path.join(args.out, f"program-{args.arch}.dylib")
    status, output = run([args.zig, "c++", "-target", args.target, "-Werror", "-shared",
                          "-Wl,-undefined,dynamic_lookup", *[obj for obj, _ in program],
                          "-o", image], environment)
    if status != 0 or output:
        faults += 1
        print(f"FAILED  the program's {len(program)} objects in one image:\n{told(output)}")
    else:
        status, listing = run([args.nm, "-m", "-u", image])
        left = readable({line.split()[2] for line in listing.splitlines()
                         if line.endswith("(dynamically looked up)")}, mach_o=True)
        strangers = sorted(symbol for symbol, name in left.items() if name not in qt)
        for symbol in strangers:
            faults += 1
            name = left[symbol]
            users = [os.path.relpath(source, args.include) for obj, source in program
                     if symbol in wanted[obj]]
            print(f"FAILED  undefined: {name} ({symbol}), neither libSystem's, the C++ library's "
                  f"nor Qt's; referenced in {', '.join(users) or 'the image'}")
        print(f"{'ok     ' if not strangers else 'FAILED '} {os.path.basename(image)}: "
              f"{len(program)} objects, {len(left) - len(strangers)} of Qt's symbols left for Qt, "
              f"{len(strangers)} others undefined")
    print(f"[ macos    ] {args.target}: linked against libSystem, {len(without_qt)} of the "
          f"program's {len(program)} objects need no Qt; {faults} faults")
    return 1 if faults else 0


def read_slice(objdump, arch, path):
    """The Mach header's words and [(command, {field: value})] of one slice of a universal file,
    as llvm-objdump prints them."""
    status, output = run([objdump, "--macho", f"--arch={arch}", "--private-headers", path])
    if status != 0:
        raise SystemExit(f"{objdump} could not read the {arch} slice of {path}:\n{output}")
    lines = output.splitlines()
    header = lines[3].split() if len(lines) > 3 and lines[1] == "Mach header" else []
    commands = []
    for line in lines[4:]:
        words = line.split(None, 1)
        if len(words) != 2:
            continue
        if words[0] == "cmd":
            commands.append((words[1], {}))
        elif commands:
            commands[-1][1].setdefault(words[0], words[1])
    return header, commands


def universal(args):
    slices = dict(part.split("=") for part in args.slice)
    inputs = [os.path.join(args.out, f"save-{arch}") for arch in slices]
    absent = [path for path in inputs if not os.path.isfile(path)]
    if absent:
        # A link check that failed keeps this one from running at all: it was skipped.
        return skip("the link check made no " + ", ".join(absent) + " (it was skipped)")
    fat = os.path.join(args.out, "save-universal")
    status, output = run([args.lipo, "-create", *inputs, "-output", fat])
    if status != 0 or output:
        print(f"FAILED  {args.lipo} -create:\n{output}")
        return 1
    faults = []
    status, output = run([args.lipo, "-archs", fat])
    if sorted(output.split()) != sorted(slices):
        faults.append(f"architectures {output!r}, not {' '.join(sorted(slices))}")
    processors = {"arm64": "ARM64", "x86_64": "X86_64"}
    for arch, minos in slices.items():
        before = len(faults)
        header, commands = read_slice(args.objdump, arch, fat)
        if header[1:2] != [processors.get(arch)] or "EXECUTE" not in header:
            faults.append(f"{arch}: the Mach header says {' '.join(header)}, not an {arch} "
                          "executable")
        builds = [fields for command, fields in commands if command == "LC_BUILD_VERSION"]
        if len(builds) != 1 or builds[0].get("platform") != "macos" \
                or builds[0].get("minos") != minos:
            faults.append(f"{arch}: LC_BUILD_VERSION {builds}, not one for macos with minos {minos}")
        libraries = [re.sub(r" \(offset \d+\)$", "", fields.get("name", ""))
                     for command, fields in commands if command == "LC_LOAD_DYLIB"]
        if libraries != [LIBSYSTEM]:
            faults.append(f"{arch}: loads {libraries}, not {LIBSYSTEM} alone")
        if len(faults) == before:
            print(f"ok      {arch}: an executable for macOS {minos} and later, loading {LIBSYSTEM}")
    for fault in faults:
        print(f"FAILED  {fat}: {fault}")
    print(f"[ macos    ] universal save: {' and '.join(sorted(slices))} in one file, "
          f"{len(faults)} faults")
    return 1 if faults else 0


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    linking = commands.add_parser("link")
    linking.add_argument("--zig", required=True)
    linking.add_argument("--target", required=True, help="e.g. aarch64-macos.12.0")
    linking.add_argument("--arch", required=True, help="the slice's name: arm64, x86_64")
    linking.add_argument("--objects", required=True, help="the compile check's objects")
    linking.add_argument("--driver", required=True)
    linking.add_argument("--include", required=True, help="the checkout, for the driver")
    linking.add_argument("--qt", action="append", required=True, help="a Qt library of Debian's")
    linking.add_argument("--nm", required=True)
    linking.add_argument("--cache", required=True, help="Zig's cache")
    linking.add_argument("--out", required=True)
    joining = commands.add_parser("universal")
    joining.add_argument("--lipo", required=True)
    joining.add_argument("--objdump", required=True)
    joining.add_argument("--slice", action="append", required=True, help="ARCH=MINOS")
    joining.add_argument("--out", required=True)
    args = parser.parse_args()

    if args.command == "link":
        # Skipped or not, no image of an earlier run is left for the universal check to take.
        for name in (f"save-{args.arch}", f"program-{args.arch}.dylib"):
            if os.path.exists(os.path.join(args.out, name)):
                os.remove(os.path.join(args.out, name))
        if not os.access(args.zig, os.X_OK):
            return skip(f"no Zig at {args.zig}; 'tools/install-deps test' installs it "
                        "(on x86_64 Linux)")
        if not os.access(args.nm, os.X_OK):
            return skip("no llvm-nm; 'tools/install-deps test' installs Debian's llvm-14")
        return link(args)
    for tool in (args.lipo, args.objdump):
        if not os.access(tool, os.X_OK):
            return skip(f"no {tool}; 'tools/install-deps test' installs Debian's llvm-14")
    return universal(args)


if __name__ == "__main__":
    sys.exit(main())
