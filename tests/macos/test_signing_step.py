# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The release workflow's signing step, run by bash as the runner runs it, on a bundle laid out
as macdeployqt lays one out. codesign is Apple's and cannot run here: a stand-in records each
call, so what is held is what the step signs and in which order: from the inside out, each
framework by its version as Apple's technote on code signing (TN2206) says, never a framework's
folder, the app last, then the signature of the whole checked."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

import yaml

ARGS = None
FRAMEWORKS = ["QtCore", "QtGui", "QtWidgets", "QtDBus"]
PLUGINS = ["platforms/libqcocoa.dylib", "styles/libqmacstyle.dylib", "imageformats/libqjpeg.dylib"]


def signing_script(workflow):
    with open(workflow, encoding="utf-8") as file:
        jobs = yaml.safe_load(file)["jobs"]
    for job in jobs.values():
        for step in job.get("steps", []):
            if step.get("name") == "Sign the app":
                return step["run"]
    raise AssertionError(f"no step 'Sign the app' in {workflow}")


def lay_out_bundle(app):
    """The bundle after macdeployqt: the program, plug-ins, versioned frameworks with their
    links, and a plain library beside them."""
    def touch(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(b"\xcf\xfa\xed\xfe")

    touch(f"{app}/Contents/MacOS/QuolFontInstall")
    for plugin in PLUGINS:
        touch(f"{app}/Contents/PlugIns/{plugin}")
    for name in FRAMEWORKS:
        framework = f"{app}/Contents/Frameworks/{name}.framework"
        touch(f"{framework}/Versions/A/{name}")
        touch(f"{framework}/Versions/A/Resources/Info.plist")
        os.symlink("A", f"{framework}/Versions/Current")
        os.symlink(f"Versions/Current/{name}", f"{framework}/{name}")
        os.symlink("Versions/Current/Resources", f"{framework}/Resources")
    touch(f"{app}/Contents/Frameworks/libpcre2-16.0.dylib")


class SigningStep(unittest.TestCase):
    def sign(self, identity):
        """The codesign calls the step makes, each as its list of arguments."""
        with tempfile.TemporaryDirectory() as folder:
            app = os.path.join(folder, "QuolFontInstall.app")
            lay_out_bundle(app)
            tools = os.path.join(folder, "bin")
            os.mkdir(tools)
            log = os.path.join(folder, "codesign.log")
            with open(os.path.join(tools, "codesign"), "w", encoding="utf-8") as stand_in:
                stand_in.write(f'#!/bin/sh\nprintf "%s\\037" "$@" >> "{log}"\necho >> "{log}"\n')
            os.chmod(os.path.join(tools, "codesign"), 0o755)
            script = os.path.join(folder, "step.sh")
            with open(script, "w", encoding="utf-8") as file:
                file.write(signing_script(ARGS.workflow))
            environment = dict(os.environ, APP=app, MACOS_SIGNING_IDENTITY=identity,
                               PATH=tools + os.pathsep + os.environ["PATH"])
            # As the runner runs a step of a job whose shell is bash.
            done = subprocess.run(["bash", "--noprofile", "--norc", "-eo", "pipefail", script],
                                  env=environment, capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(log, encoding="utf-8") as file:
                calls = [line.rstrip("\x1f").split("\x1f") for line in file.read().splitlines()]
            return app, [[arg.replace(app, "APP") for arg in call] for call in calls]

    def test_signs_inside_out_and_each_framework_by_its_version(self):
        for identity in ("", "Developer ID Application: Quol (TEAM)"):
            with self.subTest(identity=identity or "ad hoc"):
                app, calls = self.sign(identity)
                signed = [call[-1] for call in calls if "--sign" in call]
                inside = ([f"APP/Contents/PlugIns/{plugin}" for plugin in PLUGINS]
                          + ["APP/Contents/Frameworks/libpcre2-16.0.dylib"]
                          + [f"APP/Contents/Frameworks/{name}.framework/Versions/A"
                             for name in FRAMEWORKS])
                self.assertEqual(sorted(signed[:-1]), sorted(inside))
                self.assertEqual(signed[-1], "APP", "the app is signed last")
                self.assertFalse([path for path in signed if path.endswith(".framework")],
                                 "a framework's folder is never signed")
                self.assertEqual(calls[-1][:2], ["--verify", "--deep"])
                for call in calls:
                    if "--sign" in call:
                        self.assertEqual(call[call.index("--sign") + 1], identity or "-")
                        self.assertEqual("--timestamp" in call and "runtime" in call,
                                         bool(identity), call)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--workflow", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
