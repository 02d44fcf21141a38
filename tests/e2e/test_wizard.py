# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The built wizard, run as a Mac user would run it from Downloads, driven with pointer and keys.

    /usr/bin/python3 -B tests/e2e/test_wizard.py [--binary B] [--font F] [--artefacts DIR] [Test.name]
"""

import argparse
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

import driver
from driver import step

REPO = Path(__file__).resolve().parents[2]
FONTS = "Library/Fonts"


class WizardEndToEnd(unittest.TestCase):
    def setUp(self):
        for tool in ("Xvfb", "xdotool", "bwrap", "/usr/bin/import", "/usr/bin/convert"):
            if shutil.which(tool) is None:
                self.fail(f"{tool} is missing, so the wizard cannot be run on a screen of its own "
                          "(tools/install-deps installs it)")
        for path in (ARGS.binary, ARGS.font, ARGS.run_sandboxed):
            if not path.is_file():
                self.fail(f"{path} does not exist")
        artefacts = driver.fresh_folder(ARGS.artefacts / self._testMethodName.removeprefix("test_"))
        self.desktop = driver.Desktop(artefacts)
        self.addCleanup(self.desktop.close)
        self.home = Path(tempfile.mkdtemp(prefix="home-", dir=artefacts))
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.payload = ARGS.font.read_bytes()

    def start(self, **options):
        wizard = driver.Wizard(self.desktop, ARGS.run_sandboxed, ARGS.binary, self.home, **options)
        self.addCleanup(wizard.kill)
        with step(self.desktop, "welcome-page-shows"):
            window = wizard.setup_window()
            self.desktop.screenshot("welcome")
        return wizard, window

    def seed_fonts(self):
        """An earlier quol.ttf and a leftover quoln.ttf, as a Mac that had the font before has."""
        fonts = self.home / FONTS
        fonts.mkdir(parents=True)
        (fonts / "quol.ttf").write_bytes(b"an earlier quol.ttf")
        (fonts / "quoln.ttf").write_bytes(b"a leftover quoln.ttf")
        return self.fonts_state()

    def fonts_state(self):
        fonts = self.home / FONTS
        return {path.name: path.read_bytes() for path in sorted(fonts.iterdir())}

    def assert_untouched(self, before):
        self.assertEqual(self.fonts_state(), before)
        self.assertEqual(driver.files_in(self.home), driver.SANDBOX_MOUNT_POINTS
                         | {"Library", FONTS} | {f"{FONTS}/{name}" for name in before})

    def go_to_licence(self, window, shot="licence"):
        with step(self.desktop, "next-to-licence"):
            window.click(driver.centre(driver.NEXT))
            window.wait_for_page("Licence")
            self.desktop.screenshot(shot)

    def go_to_ready(self, window, tag=""):
        self.go_to_licence(window, f"licence{tag}")
        with step(self.desktop, "accept-licence"):
            next_disabled = window.pixels(driver.NEXT)
            window.click(driver.centre(driver.ACCEPT_RADIO))
            driver.wait_until(lambda: window.pixels(driver.NEXT) != next_disabled,
                              "Next to lose its disabled look once the licence is accepted")
            self.desktop.screenshot(f"licence-accepted{tag}")
        with step(self.desktop, "next-to-ready"):
            window.click(driver.centre(driver.NEXT))
            window.wait_for_page("Ready")
            self.desktop.screenshot(f"ready{tag}")

    def install(self, wizard, window, tag=""):
        """Install on the Ready page; returns the Installing page's screenshot."""
        with step(self.desktop, "install"):
            window.click(driver.centre(driver.NEXT))
            window.wait_for_page("Installing")
            driver.wait_until(lambda: window.paints(driver.FINISHED_LABEL,
                                                    driver.PAGE_BACKGROUND_SPOT),
                              "'Finished' on the Installing page")
            shot = self.desktop.screenshot(f"installing{tag}")
            self.desktop.crop(shot, window, driver.STATUS_LINE, "status-line")
            self.assertTrue(wizard.running(), "the wizard ended while installing")
        return shot

    def finish(self, wizard, window):
        """Finish closes at once: no question once the install has run."""
        with step(self.desktop, "finish"):
            window.click(driver.centre(driver.CANCEL))
            self.assertEqual(wizard.wait_exit(), 0, wizard.log())

    def answer_exit_question(self, wizard, answer, shot):
        with step(self.desktop, f"exit-question-{shot}"):
            dialog = wizard.exit_question()
            self.desktop.screenshot(f"exit-question-{shot}")
            dialog.click(driver.centre(answer))

    def install_through_every_page(self, tag=""):
        wizard, window = self.start()
        self.go_to_ready(window, tag)
        self.install(wizard, window, tag)
        with step(self.desktop, "notice-after-install"):
            self.assertTrue(window.paints(driver.NOTICE_LINE, driver.PAGE_BACKGROUND_SPOT),
                            "no notice line (\"May need to reboot...\") after a good install")
        self.finish(wizard, window)

    def assert_installed(self):
        fonts = self.home / FONTS
        self.assertEqual(driver.files_in(self.home), driver.SANDBOX_MOUNT_POINTS
                         | {"Library", FONTS, f"{FONTS}/quol.ttf"})
        installed = (fonts / "quol.ttf").read_bytes()
        self.assertTrue(installed == self.payload,
                        f"the installed quol.ttf ({len(installed)} bytes) differs from "
                        f"{ARGS.font} ({len(self.payload)} bytes); was the program built "
                        "before the font last changed?")

    def test_install_through_every_page_installs_font_and_removes_leftover(self):
        self.seed_fonts()
        self.install_through_every_page()
        self.assert_installed()

    def test_cancel_no_keeps_wizard_then_close_control_yes_ends_untouched(self):
        before = self.seed_fonts()
        wizard, window = self.start()
        welcome = window.pixels(driver.PAGE_AREA)
        with step(self.desktop, "cancel-on-welcome"):
            window.click(driver.centre(driver.CANCEL))
        self.answer_exit_question(wizard, driver.NO, "after-cancel")
        with step(self.desktop, "no-keeps-welcome"):
            driver.wait_until(lambda: not self.desktop.window_shown(driver.EXIT_TITLE),
                              "the exit question to go away after No")
            self.assertTrue(wizard.running(), "the wizard ended after No")
            driver.wait_until(lambda: window.pixels(driver.PAGE_AREA) == welcome,
                              "the Welcome page to show again as it was")
            self.assertEqual(window.page(), "Welcome")
            self.desktop.screenshot("welcome-after-no")
        with step(self.desktop, "close-control"):
            window.request_close()
        self.answer_exit_question(wizard, driver.YES, "after-close-control")
        with step(self.desktop, "yes-ends"):
            self.assertEqual(wizard.wait_exit(), 0, wizard.log())
            self.assert_untouched(before)

    def test_quit_shortcut_on_licence_yes_ends_untouched(self):
        before = self.seed_fonts()
        wizard, window = self.start()
        self.go_to_licence(window)
        with step(self.desktop, "ctrl-q-on-licence"):
            self.desktop.key(window, "ctrl+q")
        self.answer_exit_question(wizard, driver.YES, "after-quit")
        with step(self.desktop, "yes-ends"):
            self.assertEqual(wizard.wait_exit(), 0, wizard.log())
            self.assert_untouched(before)

    def test_missing_font_folder_reports_failure_and_creates_nothing(self):
        wizard, window = self.start(font_folder=False)
        self.go_to_ready(window)
        self.install(wizard, window)
        with step(self.desktop, "failure-shown"):
            self.assertTrue(window.paints(driver.STATUS_LINE, driver.PAGE_BACKGROUND_SPOT),
                            "the status line is blank")
            self.assertFalse(window.paints(driver.NOTICE_LINE, driver.PAGE_BACKGROUND_SPOT),
                             "the notice line shows text, as after a good install")
        self.finish(wizard, window)
        with step(self.desktop, "nothing-created"):
            self.assertEqual(driver.files_in(self.home), driver.SANDBOX_MOUNT_POINTS)

    def test_second_install_replaces_first_byte_for_byte(self):
        self.install_through_every_page("-run1")
        with open(self.home / FONTS / "quol.ttf", "ab") as font:
            font.write(b"bytes the second install must not keep")
        self.install_through_every_page("-run2")
        self.assert_installed()


def parse_arguments():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--binary", type=Path, default=REPO / "build/QuolFontInstall")
    parser.add_argument("--font", type=Path, default=REPO / "resources/quol.ttf")
    parser.add_argument("--run-sandboxed", type=Path, default=REPO / "tools/run-sandboxed")
    parser.add_argument("--artefacts", type=Path, default=REPO / "build/tests/e2e/artefacts")
    return parser.parse_known_args()


if __name__ == "__main__":
    ARGS, rest = parse_arguments()
    ARGS.artefacts = ARGS.artefacts.resolve()
    unittest.main(argv=[sys.argv[0], *rest])
