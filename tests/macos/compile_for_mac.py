# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""Compiles every source that CMake listed (tests/macos/CMakeLists.txt), the program's and its
tests', for one macOS target with Zig's clang, -std=c++20 -Wall -Wextra -Werror, and prints the
diagnostics of each file that fails; any word from the compiler is a failure. Include folders of
this checkout and of its build are the program's own; all others (Qt's) are system folders, whose
warnings are not ours. The objects are kept for the link check (link_for_mac.py), with an index
of which target each came from. A file that Qt's headers lead to a framework header of the macOS
SDK (CoreFoundation through Qt's private headers), which Zig does not carry, is not checked here,
and said so. Exits 77 (skipped) when Zig is missing."""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

WARNINGS = ["-Wall", "-Wextra", "-Werror"]
SDK_HEADER = re.compile(r"^(?P<includer>[^:\n]+):\d+:\d+: fatal error: "
                        r"'(?P<framework>[A-Z][A-Za-z0-9]*)/[^']+' file not found$", re.M)


def read_sources(path):
    """The host compiler's own include folders and [(target, facts, sources)], from the
    manifest that CMake wrote; facts["kind"] is "program" or "test"."""
    host = set()
    targets = []
    with open(path, encoding="utf-8") as manifest:
        for line in manifest:
            kind, _, value = line.rstrip("\n").partition("\t")
            if not value:
                continue
            if kind == "host":
                host.add(value)
            elif kind == "target":
                name, _, role = value.partition("\t")
                targets.append((name, {"kind": role, "include": [], "system": [], "define": [],
                                       "option": []}, []))
            elif kind == "source":
                targets[-1][2].append(value)
            else:
                targets[-1][1][kind].append(value)
    return host, targets


def flags_of(facts, host, own_roots):
    flags = []
    for folder in dict.fromkeys(facts["include"]):
        if folder in host:
            continue
        own = any(folder == root or folder.startswith(root + "/") for root in own_roots)
        flags += ["-I", folder] if own else ["-isystem", folder]
    for folder in facts["system"]:
        flags += ["-isystem", folder]
    # Options as CMake gives them ("-include", "FILE" among them); ours come once, up front.
    options = [option for option in facts["option"] if option not in WARNINGS]
    return flags + ["-D" + definition for definition in facts["define"]] + options


def within(path, roots):
    path = os.path.realpath(path)
    return any(path == root or path.startswith(root + "/") for root in roots)


def sdk_framework(output, own_roots):
    """The framework of the macOS SDK whose header stopped the compile, when that alone did and a
    system header (Qt's) asked for it; otherwise None."""
    errors = [line for line in output.splitlines() if re.search(r": (fatal )?error:", line)]
    found = SDK_HEADER.search(output)
    if len(errors) != 1 or not found or within(found["includer"], own_roots):
        return None
    return found["framework"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zig", required=True)
    parser.add_argument("--target", required=True, help="e.g. aarch64-macos.12.0")
    parser.add_argument("--sources", required=True)
    parser.add_argument("--own", action="append", default=[], help="a root of our own folders")
    parser.add_argument("--cache", required=True, help="Zig's cache of compiled objects")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--objects", required=True,
                        help="where the objects and their index (index.txt) are kept")
    args = parser.parse_args()

    # A fresh folder each run, skipped or not: the link check must never take an object that an
    # earlier run left.
    shutil.rmtree(args.objects, ignore_errors=True)
    os.makedirs(args.objects)
    if not os.access(args.zig, os.X_OK):
        print(f"[ macos    ] skipped: no Zig at {args.zig}; 'tools/install-deps test' installs "
              "it (on x86_64 Linux)")
        return 77
    version = subprocess.run([args.zig, "version"], capture_output=True, text=True).stdout.strip()
    print(f"Zig {version}, target {args.target}")

    own_roots = [os.path.realpath(root) for root in args.own] + args.own
    environment = dict(os.environ, ZIG_GLOBAL_CACHE_DIR=args.cache, ZIG_LOCAL_CACHE_DIR=args.cache)
    jobs = []
    missing = []
    host, targets = read_sources(args.sources)
    for target, facts, sources in targets:
        flags = flags_of(facts, host, own_roots)
        for source in sources:
            if os.path.isfile(source):
                jobs.append((target, facts["kind"], source, flags))
            else:
                missing.append((target, source))
    for target, source in missing:
        why = ("the Mac form of a Name_linux.cpp that the target lists"
               if source.endswith("_mac.cpp") else "generated by the build, which has not run")
        print(f"MISSING {source} (of {target}): {why}")

    def compile_one(index, job):
        target, _, source, flags = job
        command = [args.zig, "c++", "-target", args.target, "-std=c++20", *WARNINGS, *flags,
                   "-c", source, "-o", os.path.join(args.objects, f"{index}.o")]
        done = subprocess.run(command, capture_output=True, text=True, env=environment)
        return target, source, done.returncode, done.stdout + done.stderr

    failed = 0
    unchecked = []
    index_lines = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for index, (target, source, status, output) in enumerate(
                pool.map(lambda ij: compile_one(*ij), enumerate(jobs))):
            shown = os.path.relpath(source, args.own[0])
            if status == 0 and not output.strip():
                print(f"ok      {shown}")
                index_lines.append(f"{index}.o\t{target}\t{jobs[index][1]}\t{source}\n")
                continue
            if framework := sdk_framework(output, own_roots):
                print(f"NOT CHECKED {shown} (of {target}): Qt's headers include the macOS SDK's "
                      f"{framework} framework there, which Zig does not carry")
                unchecked.append(shown)
                index_lines.append(f"-\t{target}\t{jobs[index][1]}\t{source}\n")
                continue
            failed += 1
            print(f"FAILED  {shown} (of {target}):\n{output.rstrip()}")
    # Written only when every source compiled or could not be here ("-" in place of its object):
    # a link of part of the objects proves nothing.
    if not failed and not missing and jobs:
        with open(os.path.join(args.objects, "index.txt"), "w", encoding="utf-8") as index_file:
            index_file.writelines(index_lines)

    # make test repeats this line (ctest shows nothing of a test that passed).
    print(f"[ macos    ] {args.target}: {len(jobs) - len(unchecked) - failed} sources compiled, "
          f"{failed} failed, {len(missing)} missing"
          + (f", {len(unchecked)} not checked without the macOS SDK ({', '.join(unchecked)})"
             if unchecked else ""))
    return 1 if failed or missing or not jobs else 0


if __name__ == "__main__":
    sys.exit(main())
