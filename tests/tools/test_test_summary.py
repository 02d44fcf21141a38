# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""What `make test` says after ctest (tools/test-summary, fed by the report that the Makefile has
ctest write): the lines that tests print of what they did, also after a long output, and every
skipped test with its reason, whichever kind of test it is. A scratch ctest project stands in
for the suites, run with the Makefile's own report options.

    /usr/bin/python3 -B tests/tools/test_test_summary.py
"""

import re
import shlex
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]

# name, what the test prints, its exit status, how ctest knows it skipped
SCRATCH_TESTS = [
    ("long_then_counts", "x" * 3000 + "\n[ crash    ] 12 states after a power cut built\n", 0, None),
    ("gtest_skip", "row.cpp:9: Skipped\ncannot make the folder: needs root\n[  SKIPPED ] Rows.a (0 ms)\n",
     0, r"\\[  SKIPPED \\]"),
    ("unittest_skip", "test_a (Scenario.test_a) ... skipped 'no accessibility bus'\nOK (skipped=1)\n", 0,
     r"OK \\(skipped=[0-9]+\\)"),
    ("script_skip", "[ macos    ] skipped: no Zig at .deps/zig\n", 77, 77),
    ("second_gtest_skip", "row.cpp:9: Skipped\ncannot make the folder: needs root\n[  SKIPPED ] Rows.b (0 ms)\n",
     0, r"\\[  SKIPPED \\]"),
]


def makefile_report_options():
    found = re.search(r"^CTEST_REPORT = (.*)$", (REPO / "Makefile").read_text(), re.MULTILINE)
    if not found:
        raise AssertionError("the Makefile names no CTEST_REPORT")
    return shlex.split(found.group(1))


class TestSummary(unittest.TestCase):
    def test_counts_after_a_long_output_and_every_skip_with_its_reason(self):
        with tempfile.TemporaryDirectory() as scratch:
            scratch = Path(scratch)
            lines = ["cmake_minimum_required(VERSION 3.25)", "project(scratch NONE)", "enable_testing()"]
            for name, output, status, skip in SCRATCH_TESTS:
                (scratch / f"{name}.out").write_text(output)
                lines.append(f'add_test(NAME {name} COMMAND sh -c "cat {name}.out; exit {status}" '
                             f'WORKING_DIRECTORY {scratch})')
                if isinstance(skip, int):
                    lines.append(f"set_tests_properties({name} PROPERTIES SKIP_RETURN_CODE {skip})")
                elif skip:
                    lines.append(f'set_tests_properties({name} PROPERTIES SKIP_REGULAR_EXPRESSION "{skip}")')
            (scratch / "CMakeLists.txt").write_text("\n".join(lines) + "\n")
            build = scratch / "build"
            subprocess.run(["cmake", "-S", str(scratch), "-B", str(build)], check=True,
                           capture_output=True)
            (build / "Testing").mkdir(exist_ok=True)
            subprocess.run(["ctest", *makefile_report_options()], cwd=build, check=True,
                           capture_output=True)
            summary = subprocess.run([str(REPO / "tools/test-summary"), str(build / "Testing/junit.xml")],
                                     capture_output=True, text=True, check=True).stdout.splitlines()
        self.assertEqual(summary, [
            "Crash test: 12 states after a power cut built",
            "macOS check: skipped: no Zig at .deps/zig",
            "Skipped, 2 tests: cannot make the folder: needs root (gtest_skip, second_gtest_skip)",
            "Skipped, 1 test: no accessibility bus (unittest_skip)",
            "Skipped, 1 test: no Zig at .deps/zig (script_skip)",
        ])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]])
