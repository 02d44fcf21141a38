# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The built wizard as a blind user meets it: run as a Mac user would run it from Downloads,
walked through by keys alone with a real screen reader listening (screen_reader.py), and held to
what the screen reader speaks on each page. The transcript lands in speech.txt beside the
screenshots.

    /usr/bin/python3 -B tests/e2e/test_screen_reader.py [--binary B] [--font F] [--artefacts DIR] [Test.name]
"""

import shutil
import sys
import tempfile
import unittest
from pathlib import Path

import driver
from driver import step
from screen_reader import ScreenReader
# The scenarios of the wizard take the same arguments.
from test_wizard import parse_arguments

# What each page and the exit question say, in the order a person reads them.
WELCOME = ["Welcome to the Quol Font Installation",
           "This will install Quol Font 3.0.0.4 on your computer",
           "Click Next to continue, or Cancel to exit Installation."]
LICENCE = ["License Agreement",
           "Please read the following important information begore continuing.",
           "Please read the following License Agreement. You must accept the terms of this "
           "agreement before continuing the installation."]
READY = ["Ready to Install",
         "Setup is now ready to begin installing the Quol Font on your computer.",
         "Click Install to continue with the installation of",
         "Embeddable Font"]
INSTALLING = ["Installing",
              "Please wait while Setup installes the Quol Font on your computer.",
              "Extracting files..."]
OUTCOME = ["Copied to /Users/demo/Library/Fonts/quol.ttf",
           "Finished",
           "May need to reboot to take effect"]
EXIT_QUESTION = ["Exit Setup",
                 "Setup is not complete. If you exit now, the font will not installed.",
                 "You may run Setup again at another time to complete the installation.",
                 "Exit Setup?"]


class ScreenReaderEndToEnd(unittest.TestCase):
    def setUp(self):
        for tool in ("Xvfb", "xdotool", "bwrap", "openbox", "wmctrl", "/usr/bin/import"):
            if shutil.which(tool) is None:
                self.fail(f"{tool} is missing, so the wizard cannot be run on a screen of its own "
                          "(tools/install-deps installs it)")
        missing = driver.AccessibilityBus.missing() or ScreenReader.missing()
        if missing:
            self.skipTest(missing)
        artefacts = driver.fresh_folder(ARGS.artefacts / self._testMethodName.removeprefix("test_"))
        self.desktop = driver.Desktop(artefacts)
        self.addCleanup(self.desktop.close)
        self.home = Path(tempfile.mkdtemp(prefix="home-", dir=artefacts))
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        with step(self.desktop, "accessibility-bus"):
            self.bus = driver.AccessibilityBus(self.desktop)
        self.addCleanup(self.bus.close)
        with step(self.desktop, "screen-reader-starts"):
            self.reader = ScreenReader(self.desktop, self.bus)
        self.addCleanup(self.reader.close)

    def hear(self, name, window, keys, texts, apart=driver.TAP):
        """One step of the walk: keys typed into window, then the wait until the screen reader
        has spoken each of texts, in order."""
        with step(self.desktop, name):
            self.reader.note(f"{name}: {keys}")
            since = self.reader.mark()
            self.desktop.key(window, keys, apart)
            self.reader.wait_for(texts, since, f"what is said on {name}")

    def start(self):
        """The wizard, once the screen reader has read its window and the Welcome page."""
        self.reader.note("start")
        since = self.reader.mark()
        wizard = driver.Wizard(self.desktop, ARGS.run_sandboxed, ARGS.binary, self.home,
                               env=self.bus.env)
        self.addCleanup(wizard.kill)
        with step(self.desktop, "welcome-spoken-as-the-window-opens"):
            window = wizard.setup_window()
            self.reader.wait_for(["Quol Font Install", *WELCOME, "Cancel push button"], since,
                                 "the window and its Welcome page")
            self.desktop.screenshot("welcome")
        return wizard, window

    def to_next_on_the_accepted_licence(self, window):
        """From the Welcome page with the focus on Cancel, by keys: the licence accepted, the
        focus on Next."""
        # Welcome to Licence: the focus moves on to the licence text, Next being disabled.
        self.hear("welcome-tab-to-next", window, "Tab", ["Next > push button"])
        self.hear("next-to-licence", window, "space", [*LICENCE, "Licence agreement text"])
        self.hear("licence-tab-into-the-choice", window, "Tab",
                  ["License Agreement panel", "I do not accept the agreement", "radio button"])
        self.hear("licence-tab-to-accept", window, "Tab", ["I accept the agreement", "radio button"])
        self.hear("space-accepts", window, "space", ["selected"])
        for name, focus in (("cancel", "Cancel"), ("back", "< Back"), ("next", "Next >")):
            self.hear(f"licence-tab-to-{name}", window, "Tab", [f"{focus} push button"])

    def test_keys_alone_every_page_and_the_outcome_are_spoken(self):
        wizard, window = self.start()

        # The exit question, answered No: the setup window is read again as it comes back.
        with step(self.desktop, "cancel-asks"):
            self.reader.note("Cancel: space")
            since = self.reader.mark()
            self.desktop.key(window, "space")
            dialog = wizard.exit_question()
            self.reader.wait_for([*EXIT_QUESTION, "Yes push button"], since, "the exit question")
        self.hear("exit-question-tab-to-no", dialog, "Tab", ["No push button"])
        self.hear("no-back-to-welcome", dialog, "space", [*WELCOME, "Cancel push button"])

        self.to_next_on_the_accepted_licence(window)

        # The page changes under a focus that stays where it is: on Next, which becomes Install;
        # on Back.
        self.hear("next-to-ready", window, "space", READY)
        self.hear("ready-shift-tab-to-back", window, "shift+Tab", ["< Back push button"])
        self.hear("back-to-licence", window, "space", LICENCE)
        # Back is hidden on the Welcome page: the focus moves on to Next.
        self.hear("back-to-welcome", window, "space", [*WELCOME, "Next > push button"])
        self.hear("next-to-licence-accepted", window, "space", LICENCE)
        self.hear("next-to-ready-again", window, "space", READY)

        # Install: the page as it appears, then the outcome once the install has ended.
        self.hear("install", window, "space", [*INSTALLING, *OUTCOME])
        self.desktop.screenshot("installing")
        # The screen reader's review of the whole window finds the outcome afterwards.
        self.hear("flat-review-of-the-window", window, "KP_Add KP_Add",
                  [*INSTALLING, *OUTCOME, "Finish"], apart=150)

        with step(self.desktop, "space-on-finish"):
            self.desktop.key(window, "space")
            self.assertEqual(wizard.wait_exit(), 0, wizard.log())
        installed = self.home / "Library/Fonts/quol.ttf"
        self.assertEqual(installed.read_bytes(), ARGS.font.read_bytes())

    def expect_ready_and_nothing_installed(self, wizard, window, since, what):
        """After what was pressed on Next on the accepted Licence page (since the screen reader's
        mark since): once the wizard has handled it, the Ready page shows and nothing was
        installed. The keys reach the wizard only once the screen reader has let them pass, later
        than the window system's own events, in the order typed: the Tab typed after them moves
        the focus from Install to Cancel only once they have been handled."""
        try:
            self.desktop.key(window, "Tab")
        except AssertionError:
            if wizard.running():
                raise
        driver.wait_until(lambda: not wizard.running() or window.page() != "Ready"
                          or window.focus() == {"Cancel"},
                          f"the Tab after {what} to be handled")
        self.desktop.screenshot(f"after-{what.replace(' ', '-')}")
        self.assertTrue(wizard.running(), f"{what} went on through the wizard and ended it")
        self.assertEqual(window.page(), "Ready", f"{what}: Orca said {self.reader.said(since)!r}")
        self.assertFalse((self.home / "Library/Fonts/quol.ttf").exists(),
                         f"{what} installed the font")

    def test_space_twice_or_held_on_next_stops_at_ready(self):
        # The screen reader hears every key before the wizard does; the wizard still takes the
        # second press of Space within the double-click interval as part of the first, and a
        # held Space as one press: on Next, which becomes Install under the finger.
        wizard, window = self.start()
        self.to_next_on_the_accepted_licence(window)
        with step(self.desktop, "space-twice-on-next"):
            self.reader.note("Next: space space, 120 ms apart")
            since = self.reader.mark()
            self.desktop.key(window, "space space", apart=120)
            self.reader.wait_for(READY, since, "the Ready page")
            self.expect_ready_and_nothing_installed(wizard, window, since, "Space twice")

        self.hear("ready-tab-to-back", window, "Tab", ["< Back push button"])
        self.hear("back-to-licence", window, "space", LICENCE)
        self.hear("licence-tab-to-next", window, "Tab", ["Next > push button"])
        with step(self.desktop, "space-held-on-next"):
            self.reader.note("Next: space held 3 s")
            since = self.reader.mark()
            self.desktop.hold_key(window, "space", 3)
            self.reader.wait_for(READY, since, "the Ready page")
            self.expect_ready_and_nothing_installed(wizard, window, since, "Space held")


if __name__ == "__main__":
    ARGS, rest = parse_arguments()
    ARGS.artefacts = ARGS.artefacts.resolve()
    unittest.main(argv=[sys.argv[0], *rest])
