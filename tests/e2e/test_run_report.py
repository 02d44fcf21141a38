# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The closing line of `make run` (tools/run-and-report): after each way a run can end, it says
what this run did to quol.ttf, and a font that an earlier run left is never reported as this
run's. The wizard runs for real in its sandbox on an X server of its own, driven with xdotool.

    /usr/bin/python3 -B tests/e2e/test_run_report.py [--binary B] [--artefacts DIR] [Test.name]
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import driver
from driver import step

REPO = Path(__file__).resolve().parents[2]
EARLIER = b"an earlier run's quol.ttf"


class RunReport(unittest.TestCase):
    def setUp(self):
        for tool in ("Xvfb", "xdotool", "bwrap", "openbox"):
            if shutil.which(tool) is None:
                self.fail(f"{tool} is missing (tools/install-deps installs it)")
        self.artefacts = driver.fresh_folder(ARGS.artefacts / self._testMethodName.removeprefix("test_"))

    def home(self, name, earlier):
        """A sandbox home, with the font of an earlier run in its font folder or none."""
        home = driver.fresh_folder(self.artefacts / name)
        fonts = home / "Library/Fonts"
        fonts.mkdir(parents=True)
        if earlier:
            (fonts / "quol.ttf").write_bytes(EARLIER)
        return home

    def closing_line(self, wizard):
        lines = wizard.log().strip().splitlines()
        return lines[-1] if lines else ""

    def test_closing_line_says_what_this_run_did(self):
        desktop = driver.Desktop(self.artefacts / "desktop")
        self.addCleanup(desktop.close)
        payload = ARGS.font.read_bytes()

        def cancel_yes(wizard, window):
            window.click(driver.centre(driver.CANCEL))
            wizard.exit_question().click(driver.centre(driver.YES))

        def ctrl_c(wizard, window):
            # What the terminal does with Ctrl+C: SIGINT to its foreground process group.
            os.killpg(wizard.process.pid, signal.SIGINT)

        def install(wizard, window):
            window.click(driver.centre(driver.NEXT))
            window.wait_for_page("Licence")
            window.click(driver.centre(driver.ACCEPT_RADIO))
            window.click(driver.centre(driver.NEXT))
            window.wait_for_page("Ready")
            window.click(driver.centre(driver.NEXT))
            window.wait_for_page("Installing")
            driver.wait_until(lambda: window.paints(driver.FINISHED_LABEL, driver.PAGE_BACKGROUND_SPOT),
                              "'Finished' on the Installing page")
            window.click(driver.centre(driver.CANCEL))

        rows = [
            # name, an earlier font there, what the person does, exit status, line, font after
            ("cancel-yes", True, cancel_yes, 0,
             "The wizard ended: nothing was installed by this run; {font} is an earlier run's, "
             "unchanged.", EARLIER),
            ("ctrl-c", True, ctrl_c, 130,
             "Interrupted (Ctrl+C): nothing was installed by this run; {font} is an earlier "
             "run's, unchanged.", EARLIER),
            ("install-over-earlier", True, install, 0,
             "The wizard ended: this run replaced the quol.ttf an earlier run left: {font} "
             f"(/Users/{driver.USER}/Library/Fonts/quol.ttf in the sandbox).", payload),
            ("first-install", False, install, 0,
             "The wizard ended: this run installed quol.ttf: {font} "
             f"(/Users/{driver.USER}/Library/Fonts/quol.ttf in the sandbox).", payload),
        ]
        for name, earlier, act, status, line, font_after in rows:
            with self.subTest(name):
                home = self.home(name, earlier)
                font = home / "Library/Fonts/quol.ttf"
                wizard = driver.Wizard(desktop, ARGS.run_and_report, ARGS.binary, home,
                                       log_name=f"wizard-{name}")
                self.addCleanup(wizard.kill)
                with step(desktop, f"{name}-welcome"):
                    window = wizard.setup_window()
                with step(desktop, name):
                    act(wizard, window)
                    self.assertEqual(wizard.wait_exit(), status, wizard.log())
                self.assertEqual(self.closing_line(wizard), line.format(font=font))
                self.assertEqual(font.read_bytes(), font_after)

    def test_closing_line_when_the_sandbox_cannot_start(self):
        # An unprivileged user in a chroot may not create user namespaces, as on a machine that
        # forbids them: bubblewrap fails before the wizard starts.
        if os.geteuid() != 0:
            self.skipTest("needs root to make a chroot in which bubblewrap cannot start")
        # What nobody runs and the home it may write lie outside this checkout, which may be in
        # root's own home (as in CI), where nobody may not go.
        outside = Path(tempfile.mkdtemp(prefix="quol-run-report-"))
        self.addCleanup(shutil.rmtree, outside, ignore_errors=True)
        outside.chmod(0o755)
        for tool in (ARGS.run_and_report, ARGS.run_and_report.with_name("run-sandboxed")):
            shutil.copy2(tool, outside)
        binary = shutil.copy2(ARGS.binary, outside)
        home = outside / "home"
        home.mkdir()
        (home / "Library/Fonts").mkdir(parents=True)
        (home / "Library/Fonts/quol.ttf").write_bytes(EARLIER)
        subprocess.run(["chown", "-R", "nobody", str(home)], check=True)
        root = Path(tempfile.mkdtemp(prefix="root-", dir=self.artefacts))
        done = subprocess.run(
            ["unshare", "--mount", "sh", "-c", 'mount --rbind / "$0" && exec chroot "$0" "$@"',
             str(root), "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
             str(outside / "run-and-report"), str(binary), str(home), driver.USER],
            env=dict(os.environ, DISPLAY=":0"), stdin=subprocess.DEVNULL, capture_output=True,
            text=True, timeout=driver.STEP_TIMEOUT)
        self.assertIn("No permissions to create new namespace", done.stderr)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertEqual(done.stdout.strip().splitlines()[-1],
                         "The sandbox did not start the wizard (see bubblewrap's message above; "
                         "'make run-plain' starts it without the sandbox): nothing was installed "
                         f"by this run; {home}/Library/Fonts/quol.ttf is an earlier run's, unchanged.")
        self.assertEqual((home / "Library/Fonts/quol.ttf").read_bytes(), EARLIER)


def parse_arguments():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--binary", type=Path, default=REPO / "build/QuolFontInstall")
    parser.add_argument("--font", type=Path, default=REPO / "resources/quol.ttf")
    parser.add_argument("--run-and-report", type=Path, default=REPO / "tools/run-and-report")
    parser.add_argument("--artefacts", type=Path, default=REPO / "build/tests/e2e/artefacts")
    return parser.parse_known_args()


if __name__ == "__main__":
    ARGS, rest = parse_arguments()
    ARGS.artefacts = ARGS.artefacts.resolve()
    unittest.main(argv=[sys.argv[0], *rest])
