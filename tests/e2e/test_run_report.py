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
        """A sandbox home, with the font an earlier run left in its font folder (bytes), or
        none."""
        home = driver.fresh_folder(self.artefacts / name)
        fonts = home / "Library/Fonts"
        fonts.mkdir(parents=True)
        if earlier is not None:
            (fonts / "quol.ttf").write_bytes(earlier)
        return home

    def closing_line(self, wizard):
        lines = wizard.log().strip().splitlines()
        return lines[-1] if lines else ""

    def test_closing_line_says_what_this_run_did(self):
        desktop = driver.Desktop(self.artefacts / "desktop")
        self.addCleanup(desktop.close)
        payload = ARGS.font.read_bytes()
        # A program in the wizard's place that ends at once with exit status 2, which the
        # sandbox also gives when it cannot start: only the sandbox's own status line tells
        # the two apart.
        ends_with_2 = self.artefacts / "ends-with-2"
        ends_with_2.write_text("#!/bin/sh\nexit 2\n")
        ends_with_2.chmod(0o755)

        def cancel_yes(wizard):
            window = wizard.setup_window()
            window.click(driver.centre(driver.CANCEL))
            wizard.exit_question().click(driver.centre(driver.YES))

        def ctrl_c(wizard):
            wizard.setup_window()
            # What the terminal does with Ctrl+C: SIGINT to its foreground process group.
            os.killpg(wizard.process.pid, signal.SIGINT)

        def interrupt_script(wizard):
            wizard.setup_window()
            # kill -INT to the script alone: it passes the signal on to the sandbox.
            os.kill(wizard.process.pid, signal.SIGINT)

        def install(wizard):
            window = wizard.setup_window()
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

        def nothing(wizard):
            pass

        sandboxed = f"(/Users/{driver.USER}/Library/Fonts/quol.ttf in the sandbox)."
        unchanged = "nothing was installed by this run; {font} is an earlier run's, unchanged."
        rows = [
            # name, the font an earlier run left (or None), the program, what is done to the
            # run, the X display it is given, exit status, closing line, font after
            ("cancel-yes", EARLIER, ARGS.binary, cancel_yes, None, 0,
             "The wizard ended: " + unchanged, EARLIER),
            ("ctrl-c", EARLIER, ARGS.binary, ctrl_c, None, 130,
             "Interrupted (Ctrl+C): " + unchanged, EARLIER),
            ("interrupt-to-the-script-alone", EARLIER, ARGS.binary, interrupt_script, None, 130,
             "Interrupted (Ctrl+C): " + unchanged, EARLIER),
            ("install-over-earlier", EARLIER, ARGS.binary, install, None, 0,
             "The wizard ended: this run replaced the quol.ttf an earlier run left: {font} "
             + sandboxed, payload),
            ("install-over-the-same-bytes", payload, ARGS.binary, install, None, 0,
             "The wizard ended: this run installed quol.ttf again, the same bytes: {font} "
             + sandboxed, payload),
            ("first-install", None, ARGS.binary, install, None, 0,
             "The wizard ended: this run installed quol.ttf: {font} " + sandboxed, payload),
            # The wizard's own start-up failure: its report, then exit status 1.
            ("no-x-server", EARLIER, ARGS.binary, nothing, ":99999", 1,
             "The wizard ended with exit status 1: " + unchanged, EARLIER),
            ("program-ends-with-2", EARLIER, ends_with_2, nothing, None, 2,
             "The wizard ended with exit status 2: " + unchanged, EARLIER),
        ]
        for name, earlier, binary, act, display, status, line, font_after in rows:
            with self.subTest(name):
                home = self.home(name, earlier)
                font = home / "Library/Fonts/quol.ttf"
                # The script's own temporary file is gone however the run ended.
                temporary = driver.fresh_folder(self.artefacts / f"tmp-{name}")
                env = {"TMPDIR": str(temporary)}
                if display:
                    env["DISPLAY"] = display
                wizard = driver.Wizard(desktop, ARGS.run_and_report, binary, home,
                                       log_name=f"wizard-{name}", env=env)
                self.addCleanup(wizard.kill)
                with step(desktop, name):
                    act(wizard)
                    self.assertEqual(wizard.wait_exit(), status, wizard.log())
                self.assertEqual(self.closing_line(wizard), line.format(font=font))
                self.assertEqual(font.read_bytes() if font.exists() else None, font_after)
                self.assertEqual(driver.files_in(temporary), set(), "left in TMPDIR")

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


    def test_what_a_sudo_run_made_goes_back_to_the_user(self):
        # `sudo make run` leaves root's sandbox home with its fonts in the build folder (and any
        # object it rebuilt); the user's own make clean must still remove it all.
        if os.geteuid() != 0:
            self.skipTest("needs root to act as sudo does")
        checkout = Path(tempfile.mkdtemp(prefix="quol-checkout-"))
        self.addCleanup(shutil.rmtree, checkout, ignore_errors=True)
        (checkout / "tools").mkdir()
        shutil.copy2(REPO / "tools/hand-back", checkout / "tools")
        fonts = checkout / "build/Users/root/Library/Fonts"
        fonts.mkdir(parents=True)
        (fonts / "quol.ttf").write_bytes(EARLIER)
        (checkout / "build/elsewhere").symlink_to("/etc/hostname")
        subprocess.run(["chown", "nobody:nogroup", str(checkout), str(checkout / "build")], check=True)
        nobody = subprocess.run(["id", "-u", "nobody"], capture_output=True, text=True, check=True)
        nogroup = subprocess.run(["id", "-g", "nobody"], capture_output=True, text=True, check=True)
        subprocess.run([str(checkout / "tools/hand-back"), str(checkout / "build")], check=True,
                       env=dict(os.environ, SUDO_UID=nobody.stdout.strip(),
                                SUDO_GID=nogroup.stdout.strip()))
        self.assertEqual(os.stat("/etc/hostname").st_uid, 0, "a link's target was given away")
        removed = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                  "rm", "-rf", str(checkout / "build")], capture_output=True, text=True)
        self.assertEqual(removed.returncode, 0, removed.stderr)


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
