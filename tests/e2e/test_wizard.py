# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The built wizard, run as a Mac user would run it from Downloads, driven with pointer and keys,
read back from the screen and, as a screen reader reads it, from the accessibility bus.

    /usr/bin/python3 -B tests/e2e/test_wizard.py [--binary B] [--font F] [--artefacts DIR] [Test.name]
"""

import argparse
import json
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import driver
import images
from driver import step

REPO = Path(__file__).resolve().parents[2]
FONTS = "Library/Fonts"
PICTURE = "image 'A computer with an arrow around its base'"
BUTTONS = {
    "Welcome": ["push button 'Cancel'", "push button 'Next >'"],
    "Licence": ["push button 'Cancel'", "push button '< Back'", "push button 'Next >' disabled"],
    "Licence accepted": ["push button 'Cancel'", "push button '< Back'", "push button 'Next >'"],
    "Ready": ["push button 'Cancel'", "push button '< Back'", "push button 'Install'"],
    "Installing": ["push button 'Finish'"],
}
# What a screen reader finds on screen on each page: every control (pages, pictures, text boxes,
# radio and push buttons, progress bars), and the labels that must be among those showing.
ACCESSIBLE_PAGES = {
    "Welcome": (["page tab 'Welcome'", PICTURE, *BUTTONS["Welcome"]],
                ["Welcome to the Quol Font Installation",
                 "This will install Quol Font 3.0.0.4 on your computer",
                 "Click Next to continue, or Cancel to exit Installation."]),
    "Licence": (["page tab 'Licence'", PICTURE, "text 'Licence agreement'",
                 "radio button 'I accept the agreement'",
                 "radio button 'I do not accept the agreement'", *BUTTONS["Licence"]],
                ["License Agreement"]),
    "Licence accepted": (["page tab 'Licence'", PICTURE, "text 'Licence agreement'",
                          "radio button 'I accept the agreement' checked",
                          "radio button 'I do not accept the agreement'",
                          *BUTTONS["Licence accepted"]],
                         ["License Agreement"]),
    "Ready": (["page tab 'Ready'", PICTURE, *BUTTONS["Ready"]],
              ["Ready to Install", "Embeddable Font"]),
    "Installing": (["page tab 'Installing'", PICTURE, "progress bar 'Installation progress'",
                    *BUTTONS["Installing"]],
                   ["Installing", "Finished"]),
}
ACCESSIBLE_ROLES = {"page tab", "image", "text", "radio button", "push button", "progress bar"}
# The licence choice as a screen reader finds it: a named group, its buttons in on-screen order.
LICENCE_CHOICE = ("License Agreement", ["I accept the agreement", "I do not accept the agreement"])
# The roles of top-level windows: a screen reader takes an object of one of them for the window,
# and its commands for the whole window then see only what that object holds.
WINDOW_ROLES = {"frame", "window", "dialog", "alert", "file chooser", "color chooser"}
EXIT_QUESTION = ["image 'Question mark'", "push button 'Yes'", "push button 'No'"]
# The default error dialog's title: the program's name.
ERROR_TITLE = "QuolFontInstall"
APPLICATION = "QuolFontInstall"
# The header's texts on the Installing page, which stay as they are while the install runs.
HEADER_TEXT = (40, 8, 300, 40)
# The pictures on a screen of device pixel ratio 2: window, rectangle in units, picture, and a spot
# of the window's background. The welcome picture is stretched from 164 x 313 over its box of
# 151 x 317 units; the question mark fits its box exactly.
PICTURES = REPO / "resources/pictures"
DENSE_PICTURES = [
    ("Welcome", (0, 0, 151, 312), "welcome", driver.PAGE_BACKGROUND_SPOT),  # the bar hides the rest
    ("exit question", (16, 10, 50, 50), "question", (5, 5)),
]
PICTURE_BOXES = {"welcome": (151, 317), "question": (50, 50)}
# Differences (root mean square, 0 to 1) between a screenshot and a picture scaled to its box
# (triangle filter, 8 bits a channel): the @2x file as Qt draws it stays within the first (some
# 0.002 here); the 1x file scaled up is more than the second times as far off (6 and 30 times).
DENSE_PICTURE_MATCH = 0.008
BLURRED_FACTOR = 3
# A window at scale 2, halved, against it at scale 1, square by square (mean difference, 0 to 1,
# after a slight blur): text renders a little differently at each size, up to some 0.05 here;
# a button cut off, a line of text gone or the bottom 4 units clipped show from 0.09 up.
DENSE_TILE = 20
DENSE_TILE_MATCH = 0.075
# Tries at two presses 120 ms apart that a busy X server may stretch beyond a double-click.
PRESS_TRIES = 5


# How much lighter than its enabled look a disabled button's text is at least: the darkest pixel's
# red, green and blue summed, 0 to 765; the style draws enabled text near black, disabled grey.
GREYED = 150


def darkest(pixels):
    """The darkest pixel of RGB pixels (window.pixels): its red, green and blue summed."""
    return min(sum(pixels[index:index + 3]) for index in range(0, len(pixels), 3))


def on_screen(size):
    """A test's own screen, for windows bigger than the usual 1280 x 800."""
    def mark(test):
        test.screen = size
        return test
    return mark


def under(manager):
    """The window manager a test runs under (one of driver.MANAGERS; None: a bare X server).
    Without a mark a test runs under openbox."""
    def mark(test):
        test.manager = manager
        return test
    return mark


def also_under(manager, test):
    """The same scenario as another test, run under another window manager."""
    def variant(self):
        return test(self)
    variant.manager = manager
    variant.__doc__ = test.__doc__
    return variant


def window_roles_inside(window):
    """The objects inside a window, described, that claim a role of a window."""
    found = []
    for child in window["children"]:
        if child["role"] in WINDOW_ROLES:
            found.append(f"{child['role']} '{child['name']}'")
        found.extend(window_roles_inside(child))
    return found


def describe(node):
    """An accessible object as a screen reader would announce it: role, name, and what state
    matters."""
    text = f"{node['role']} '{node['name']}'"
    if "enabled" not in node["states"]:
        text += " disabled"
    if "checked" in node["states"]:
        text += " checked"
    return text


class WizardEndToEnd(unittest.TestCase):
    def setUp(self):
        for tool in ("Xvfb", "xdotool", "bwrap"):
            if shutil.which(tool) is None:
                self.fail(f"{tool} is missing, so the wizard cannot be run on a screen of its own "
                          "(tools/install-deps installs it)")
        for path in (ARGS.binary, ARGS.font, ARGS.run_sandboxed):
            if not path.is_file():
                self.fail(f"{path} does not exist")
        test = getattr(self, self._testMethodName)
        manager = getattr(test, "manager", "openbox")
        for tool in ([driver.MANAGERS[manager][0][0], "wmctrl"] if manager else []):
            if shutil.which(tool) is None:
                self.fail(f"{tool} is missing, so the wizard cannot be run under {manager} "
                          "(tools/install-deps installs it)")
        artefacts = driver.fresh_folder(ARGS.artefacts / self._testMethodName.removeprefix("test_"))
        self.desktop = driver.Desktop(artefacts, getattr(test, "screen", "1280x800"), manager)
        self.addCleanup(self.desktop.close)
        self.home = Path(tempfile.mkdtemp(prefix="home-", dir=artefacts))
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.payload = ARGS.font.read_bytes()

    def start(self, bus=None, scale=1, tag="", env=None, binary=None, **options):
        env = dict(bus.env if bus else {}, **(env or {}))
        if scale != 1:
            env["QT_SCALE_FACTOR"] = str(scale)
        wizard = driver.Wizard(self.desktop, ARGS.run_sandboxed, binary or ARGS.binary, self.home,
                               env=env, log_name=f"wizard{tag}", **options)
        self.addCleanup(wizard.kill)
        with step(self.desktop, "welcome-page-shows"):
            window = wizard.setup_window(scale)
            self.desktop.screenshot(f"welcome{tag}")
        return wizard, window

    def accessibility_bus(self):
        """A desktop's buses with a screen reader on, before the wizard starts; the test skips
        where this machine cannot have them."""
        missing = driver.AccessibilityBus.missing()
        if missing:
            self.skipTest(missing)
        with step(self.desktop, "accessibility-bus"):
            bus = driver.AccessibilityBus(self.desktop)
        self.addCleanup(bus.close)
        return bus

    def wait_accessible(self, bus, complaint, title=driver.MAIN_TITLE):
        """Waits until the window of that title, read from the accessibility bus, gives complaint
        (a function of the window's object) nothing to say; fails with its last word."""
        said = []

        def content():
            application = bus.tree(APPLICATION)
            windows = [node for node in (application or {"children": []})["children"]
                       if node["name"] == title]
            if application is None:
                said[:] = [bus.failure or f"no application {APPLICATION} on the accessibility bus"]
            elif len(windows) != 1:
                said[:] = [f"expected one window '{title}' on the accessibility bus, found "
                           f"{[node['name'] for node in application['children']]}"]
            else:
                inside = [found for node in application["children"]
                          for found in window_roles_inside(node)]
                said[:] = complaint(windows[0]) + ([f"objects inside the windows claim a window's "
                                                    f"role: {inside}"] if inside else [])
            return not said
        try:
            driver.wait_until(content, f"the accessibility bus to show '{title}' as expected")
        except AssertionError as failure:
            raise AssertionError(f"{failure}: {'; '.join(said)} (accessible-tree.json)") from None

    def expect_page(self, bus, page):
        controls, labels = ACCESSIBLE_PAGES[page]

        def complaint(window):
            said = []
            shown = sorted(describe(node) for node in driver.showing(window)
                           if node["role"] in ACCESSIBLE_ROLES)
            if shown != sorted(controls):
                said.append(f"the controls shown are {shown}, not {sorted(controls)}")
            shown_labels = {node["name"] for node in driver.showing(window, "label")}
            if not set(labels) <= shown_labels:
                said.append(f"labels {sorted(set(labels) - shown_labels)} are not shown")
            return said
        with step(self.desktop, f"accessible-{page.replace(' ', '-')}"):
            self.wait_accessible(bus, complaint)

    def expect_report(self, bus, status, notice):
        """The install's report as read out: the status line is the label after "Extracting
        files..." on the Installing page, the notice line the window's one label outside the
        pages and the button bar."""
        def complaint(window):
            pages = [node for node in driver.showing(window, "page tab")
                     if node["name"] == "Installing"]
            if not pages:
                return ["the Installing page does not show"]
            labels = [node["name"] for node in driver.showing(pages[0], "label")]
            if "Extracting files..." not in labels[:-1]:
                return [f"no status line after 'Extracting files...' among {labels}"]
            shown = (labels[labels.index("Extracting files...") + 1],
                     [node["name"] for node in window["children"] if node["role"] == "label"])
            expected = (status, [notice])
            return [] if shown == expected else [
                f"the status and notice lines read {shown}, not {expected}"]
        with step(self.desktop, "accessible-report"):
            self.wait_accessible(bus, complaint)

    def expect_licence_choice(self, bus):
        name, buttons = LICENCE_CHOICE

        def complaint(window):
            groups = [(node["name"], [child["name"] for child in node["children"]])
                      for node in driver.showing(window, "panel")
                      if any(child["role"] == "radio button" for child in node["children"])]
            return [] if groups == [(name, buttons)] else [
                f"the radio buttons are grouped as {groups}, not as {[(name, buttons)]}"]
        with step(self.desktop, "accessible-licence-choice"):
            self.wait_accessible(bus, complaint)

    def expect_exit_question(self, bus):
        def complaint(dialog):
            shown = sorted(describe(node) for node in driver.showing(dialog)
                           if node["role"] in ACCESSIBLE_ROLES)
            labels = [node["name"] for node in driver.showing(dialog, "label")]
            said = [] if shown == sorted(EXIT_QUESTION) else [
                f"the exit question shows {shown}, not {sorted(EXIT_QUESTION)}"]
            if not any(label.startswith("Setup is not complete.") for label in labels):
                said.append(f"no label asks the question: {labels}")
            return said
        with step(self.desktop, "accessible-exit-question"):
            self.wait_accessible(bus, complaint, driver.EXIT_TITLE)

    def expect_licence_text(self, bus):
        licence = (REPO / "resources/licence.txt").read_text(encoding="utf-8")

        def complaint(window):
            texts = [node.get("text") for node in driver.showing(window, "text")]
            return [] if texts == [licence] else [
                f"the text boxes read {[(text or '(no text)')[:60] for text in texts]}, "
                "not resources/licence.txt"]
        with step(self.desktop, "accessible-licence-text"):
            self.wait_accessible(bus, complaint)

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
        self.accept_licence(window, tag)
        self.next_to_ready(window, tag)

    def accept_licence(self, window, tag=""):
        with step(self.desktop, "accept-licence"):
            next_disabled = window.pixels(driver.NEXT)
            window.click(driver.centre(driver.ACCEPT_RADIO))
            driver.wait_until(lambda: window.pixels(driver.NEXT) != next_disabled,
                              "Next to lose its disabled look once the licence is accepted")
            return self.desktop.screenshot(f"licence-accepted{tag}")

    def next_to_ready(self, window, tag=""):
        with step(self.desktop, "next-to-ready"):
            window.click(driver.centre(driver.NEXT))
            window.wait_for_page("Ready")
            return self.desktop.screenshot(f"ready{tag}")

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

    def answer_exit_question(self, wizard, answer, shot, scale=1):
        """Answers the exit question by pointer; returns its screenshot."""
        with step(self.desktop, f"exit-question-{shot}"):
            dialog = wizard.exit_question(scale)
            screenshot = self.desktop.screenshot(f"exit-question-{shot}")
            dialog.click(driver.centre(answer))
            return dialog, screenshot

    def press(self, window, keys, focus=None, page=None):
        """Keys typed into the window, then the wait until the page and the focus ring show."""
        self.desktop.key(window, keys)
        if page:
            window.wait_for_page(page)
        if focus:
            window.wait_for_focus(focus)

    def press_unbound(self, wizard, window, keys, then):
        """Presses keys that are bound to nothing, then then (keys and the focus they lead to):
        once the focus shows there, the X server has handed over the keys before it, in order."""
        for key in keys:
            self.desktop.key(window, key)
        self.press(window, *then)
        self.assertTrue(wizard.running(), f"the wizard ended on {' and '.join(keys)}")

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

    def press_cancel_by_keys(self, window):
        """On the Welcome page, where the focus is on Cancel: Tab to Next and back, then Space."""
        self.press(window, "Tab", "Next")
        self.press(window, "shift+Tab", "Cancel")
        self.desktop.key(window, "space")

    def expect_page_after_no(self, wizard, window, page, shows_as_before):
        """After No the question is gone, the wizard runs on, and the page shows again as it did
        before the close was asked for (shows_as_before says whether it does)."""
        driver.wait_until(lambda: not self.desktop.window_shown(driver.EXIT_TITLE),
                          "the exit question to go away after No")
        self.assertTrue(wizard.running(), "the wizard ended after No")
        driver.wait_until(shows_as_before, f"the {page} page to show again as it was")
        self.assertEqual(window.page(), page)

    def expect_welcome_unchanged_after_no(self, wizard, window, welcome):
        """After No the Welcome page shows exactly as it did before the close was asked for."""
        self.expect_page_after_no(wizard, window, "Welcome",
                                  lambda: window.pixels(driver.PAGE_AREA) == welcome)
        self.desktop.screenshot("welcome-after-no")

    @under(None)
    def test_bare_server_cancel_no_keeps_wizard_then_close_control_yes_ends_untouched(self):
        # Nothing frames, places or focuses the windows here: the window is centred on the screen
        # by the wizard alone, and the close control, the message itself, sent while Cancel's
        # question is open, must be refused by the wizard alone.
        before = self.seed_fonts()
        wizard, window = self.start()
        welcome = window.pixels(driver.PAGE_AREA)
        with step(self.desktop, "cancel-on-welcome"):
            window.click(driver.centre(driver.CANCEL))
            wizard.exit_question()
        with step(self.desktop, "close-control-while-asking"):
            window.request_close()
            self.desktop.settle()
            self.assertTrue(window.viewable(), "the setup window went off the screen")
        self.answer_exit_question(wizard, driver.NO, "after-cancel")
        with step(self.desktop, "no-keeps-welcome"):
            self.expect_welcome_unchanged_after_no(wizard, window, welcome)
        with step(self.desktop, "close-control"):
            window.request_close()
        self.answer_exit_question(wizard, driver.YES, "after-close-control")
        with step(self.desktop, "yes-ends"):
            self.assertEqual(wizard.wait_exit(), 0, wizard.log())
            self.assert_untouched(before)

    # The ways a person asks the manager to close the setup window: the close button of its
    # frame, the Close of a taskbar (the manager's own close request), and the manager's close
    # key, which acts where the keyboard focus is. Each is seen to reach the wizard, which asks;
    # then each is made while the question that Cancel asked is open.
    CLOSE_ROUTES = {
        "close-button": lambda self, window: window.click_close_button(),
        "taskbar-close": lambda self, window: window.close_by_manager(),
        "alt-f4": lambda self, window: self.desktop.press_keys("alt+F4"),
    }

    def page_pixels(self, window):
        """What the page shows, but for the licence text's blinking caret."""
        return window.pixels(driver.PAGE_AREA, without=driver.MEMO_CARET_AREA)

    def test_close_requests_while_asking_are_refused_on_every_page(self):
        before = self.seed_fonts()
        wizard, window = self.start()
        for page in ("Welcome", "Licence", "Ready"):
            if page == "Licence":
                self.go_to_licence(window)
            elif page == "Ready":
                self.accept_licence(window)
                self.next_to_ready(window)
            shown = self.page_pixels(window)
            for route, request in self.CLOSE_ROUTES.items():
                with step(self.desktop, f"{route}-on-{page}-asks"):
                    request(self, window)
                    dialog = wizard.exit_question()
                    self.expect_dialog_of(dialog, window)
                    dialog.click(driver.centre(driver.NO))
                    self.expect_unchanged_after_no(wizard, window, page, shown)
                with step(self.desktop, f"{route}-on-{page}-while-asking"):
                    window.click(driver.centre(driver.CANCEL))
                    dialog = wizard.exit_question()
                    request(self, window)
                    self.desktop.settle()
                    self.desktop.screenshot(f"question-over-{page}-after-{route}")
                    self.assertTrue(window.viewable(), "the setup window went off the screen")
                    self.assertTrue(wizard.running(), "the wizard ended")
                    # The manager keeps the keyboard focus in the question, so its close key
                    # closes the question, which answers no; the other requests leave it open.
                    if route == "alt-f4":
                        self.assertFalse(self.desktop.window_shown(driver.EXIT_TITLE),
                                         "Alt+F4 left the question open")
                    else:
                        self.assertTrue(self.desktop.window_shown(driver.EXIT_TITLE),
                                        "the question went away")
                        dialog.click(driver.centre(driver.NO))
                with step(self.desktop, f"no-after-{route}-on-{page}"):
                    self.expect_unchanged_after_no(wizard, window, page, shown)
        with step(self.desktop, "taskbar-close-while-asking-then-yes"):
            window.click(driver.centre(driver.CANCEL))
            dialog = wizard.exit_question()
            window.close_by_manager()
            self.desktop.settle()
            self.assertTrue(window.viewable(), "the setup window went off the screen")
            dialog.click(driver.centre(driver.YES))
            self.assertEqual(wizard.wait_exit(), 0, wizard.log())
            self.assert_untouched(before)

    test_close_requests_while_asking_are_refused_on_every_page_under_jwm = also_under(
        "jwm", test_close_requests_while_asking_are_refused_on_every_page)

    def expect_dialog_of(self, dialog, window):
        """The question is a dialog of the setup window for the manager: transient for it, stacked
        above it, and holding the focus."""
        self.assertEqual(dialog.transient_for(), window.id,
                         "the question is not transient for the setup window")
        self.assertGreater(dialog.stacking_position(), window.stacking_position(),
                           "the question lies below the setup window")
        driver.wait_until(dialog.has_focus, "the keyboard focus in the question")

    def expect_unchanged_after_no(self, wizard, window, page, shown):
        """After No the setup window shows its page as before the close was asked for (but for
        the licence text's caret), and the keyboard focus is back in it."""
        self.expect_page_after_no(wizard, window, page, lambda: self.page_pixels(window) == shown)
        driver.wait_until(window.has_focus, "the keyboard focus back in the setup window")

    def test_question_stays_above_and_minimises_with_the_setup_window(self):
        wizard, window = self.start()
        shown = self.page_pixels(window)
        with step(self.desktop, "cancel-asks"):
            window.click(driver.centre(driver.CANCEL))
            dialog = wizard.exit_question()
            self.expect_dialog_of(dialog, window)
            self.desktop.screenshot("question-over-setup-window")
        with step(self.desktop, "minimise-setup-window"):
            frames = window.frame(), dialog.frame()
            window.minimise()
            driver.wait_until(lambda: window.minimised() and not window.viewable(),
                              "the setup window minimised")
            driver.wait_until(lambda: not dialog.viewable(),
                              "the question to go with the setup window it belongs to")
            self.desktop.screenshot("setup-window-minimised")
        with step(self.desktop, "restore-setup-window"):
            window.restore()
            # A manager may show the way to and from the taskbar by moving the frames there.
            driver.wait_until(lambda: window.viewable() and dialog.viewable()
                              and (window.frame(), dialog.frame()) == frames,
                              "the setup window and its question back where they were")
            # Shown again, both are drawn anew.
            window.wait_for_page("Welcome")
            driver.wait_until(lambda: dialog.paints(driver.NO, driver.EXIT_BACKGROUND_SPOT),
                              "the question drawn again")
            self.expect_dialog_of(dialog, window)
            self.desktop.screenshot("question-over-restored-setup-window")
        with step(self.desktop, "no-after-restore"):
            dialog.click(driver.centre(driver.NO))
            self.expect_unchanged_after_no(wizard, window, "Welcome", shown)
        with step(self.desktop, "cancel-yes-ends"):
            window.click(driver.centre(driver.CANCEL))
            wizard.exit_question().click(driver.centre(driver.YES))
            self.assertEqual(wizard.wait_exit(), 0, wizard.log())

    test_question_stays_above_and_minimises_with_the_setup_window_under_jwm = also_under(
        "jwm", test_question_stays_above_and_minimises_with_the_setup_window)

    def test_licence_choice_takes_clicks_right_of_the_captions(self):
        wizard, window = self.start()
        self.go_to_licence(window)
        next_disabled = window.pixels(driver.NEXT)
        # Right of each caption, inside the button's rectangle; for "I do not accept" where the
        # notice line lies over it.
        for radio, point, enabled in [("AcceptRadio", driver.RIGHT_OF_ACCEPT_CAPTION, True),
                                      ("NotAcceptRadio", driver.RIGHT_OF_NOT_ACCEPT_CAPTION, False),
                                      ("AcceptRadio", driver.RIGHT_OF_ACCEPT_CAPTION, True)]:
            with step(self.desktop, f"click-right-of-{radio}-caption"):
                window.click(point)
                driver.wait_until(lambda: (window.pixels(driver.NEXT) != next_disabled) == enabled,
                                  f"Next {'enabled' if enabled else 'disabled'} by the click on "
                                  f"{radio}")
                self.desktop.screenshot(f"licence-after-click-right-of-{radio}")
        self.next_to_ready(window)
        with step(self.desktop, "cancel-yes-ends"):
            window.click(driver.centre(driver.CANCEL))
            wizard.exit_question().click(driver.centre(driver.YES))
            self.assertEqual(wizard.wait_exit(), 0, wizard.log())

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
        # The status line's words are read where a screen reader reads them; without the bus
        # the rest still runs, and the test then skips rather than pass unread.
        missing = driver.AccessibilityBus.missing()
        bus = None if missing else self.accessibility_bus()
        wizard, window = self.start(bus=bus, font_folder=False)
        self.go_to_ready(window)
        self.install(wizard, window)
        with step(self.desktop, "failure-shown"):
            self.assertTrue(window.paints(driver.STATUS_LINE, driver.PAGE_BACKGROUND_SPOT),
                            "the status line is blank")
            self.assertFalse(window.paints(driver.NOTICE_LINE, driver.PAGE_BACKGROUND_SPOT),
                             "the notice line shows text, as after a good install")
        if bus:
            self.expect_report(bus, "Copy /Users/demo/Library/Fonts/quol.ttf: FILE NOT FOUND", "")
        self.finish(wizard, window)
        with step(self.desktop, "nothing-created"):
            self.assertEqual(driver.files_in(self.home), driver.SANDBOX_MOUNT_POINTS)
        if missing:
            self.skipTest(f"the status line's text went unread: {missing}")

    def test_second_install_replaces_first_byte_for_byte(self):
        self.install_through_every_page("-run1")
        with open(self.home / FONTS / "quol.ttf", "ab") as font:
            font.write(b"bytes the second install must not keep")
        self.install_through_every_page("-run2")
        self.assert_installed()


    def test_keys_alone_install_through_every_page_installs_font(self):
        wizard, window = self.start()
        with step(self.desktop, "return-and-escape-on-welcome"):
            # The window opens with the focus on Cancel, ringless until a key moves it.
            self.press_unbound(wizard, window, ["Return", "Escape"], ("Tab", "Next"))
            self.assertEqual(window.page(), "Welcome")
            self.assertFalse(self.desktop.window_shown(driver.EXIT_TITLE),
                             "Return or Escape asked the exit question")
        with step(self.desktop, "welcome-focus-order"):
            self.press(window, "shift+Tab", "Cancel")
            self.press(window, "Tab", "Next")
        with step(self.desktop, "space-on-next-to-licence"):
            # Next is disabled until the licence is accepted, so the focus moves on to the text.
            self.press(window, "space", "Memo1", page="Licence")
            first_line = window.pixels(driver.MEMO_FIRST_LINE)
            self.desktop.screenshot("licence")
        for keys, focus in [("Tab", "NotAcceptRadio"), ("Tab", "AcceptRadio")]:
            with step(self.desktop, f"licence-{keys}-to-{focus}"):
                self.press(window, keys, focus)
        with step(self.desktop, "space-accepts-licence"):
            next_disabled = window.pixels(driver.NEXT)
            self.press(window, "space", "AcceptRadio")
            driver.wait_until(lambda: window.pixels(driver.NEXT) != next_disabled,
                              "Next to lose its disabled look once the licence is accepted")
            self.desktop.screenshot("licence-accepted")
        for keys, focus in [("Tab", "Cancel"), ("Tab", "Back"), ("Tab", "Next"), ("Tab", "Memo1"),
                            ("shift+Tab", "Next"), ("shift+Tab", "Back"), ("Tab", "Next")]:
            with step(self.desktop, f"licence-{keys}-to-{focus}"):
                self.press(window, keys, focus)
        with step(self.desktop, "tab-typed-nothing-into-licence"):
            self.assertEqual(window.pixels(driver.MEMO_FIRST_LINE), first_line)
        with step(self.desktop, "space-on-next-to-ready"):
            self.press(window, "space", "Next", page="Ready")
            self.desktop.screenshot("ready")
        with step(self.desktop, "return-and-escape-on-install"):
            self.press_unbound(wizard, window, ["Return", "Escape"], ("shift+Tab", "Back"))
            self.assertEqual(window.page(), "Ready", "Return or Escape on Install installed")
            self.assertFalse(self.desktop.window_shown(driver.EXIT_TITLE),
                             "Return or Escape asked the exit question")
            self.press(window, "Tab", "Next")
        with step(self.desktop, "space-on-install"):
            self.desktop.key(window, "space")
            window.wait_for_page("Installing")
            driver.wait_until(lambda: window.paints(driver.FINISHED_LABEL,
                                                    driver.PAGE_BACKGROUND_SPOT),
                              "'Finished' on the Installing page")
            # Back and Next are gone: the focus is on Finish, the one button left.
            window.wait_for_focus("Cancel")
            self.desktop.screenshot("installing")
        with step(self.desktop, "space-on-finish"):
            self.desktop.key(window, "space")
            self.assertEqual(wizard.wait_exit(), 0, wizard.log())
        self.assert_installed()

    def test_keys_alone_cancel_no_keeps_wizard_then_cancel_yes_ends_untouched(self):
        before = self.seed_fonts()
        wizard, window = self.start()
        welcome = window.pixels(driver.PAGE_AREA)
        with step(self.desktop, "space-on-cancel"):
            self.press_cancel_by_keys(window)
        with step(self.desktop, "tab-to-no"):
            dialog = wizard.exit_question()
            self.desktop.screenshot("exit-question")
            # It opens with the focus on Yes, the first of its two stops.
            self.press(dialog, "Tab", "No")
        with step(self.desktop, "return-and-escape-on-no"):
            self.press_unbound(wizard, dialog, ["Return", "Escape"], ("shift+Tab", "Yes"))
            self.assertTrue(self.desktop.window_shown(driver.EXIT_TITLE),
                            "Return or Escape closed the exit question")
            self.press(dialog, "Tab", "No")
            self.desktop.screenshot("exit-question-no")
        with step(self.desktop, "space-on-no-keeps-welcome"):
            self.desktop.key(dialog, "space")
            self.expect_welcome_unchanged_after_no(wizard, window, welcome)
        with step(self.desktop, "space-on-cancel-again"):
            # The focus went back to Cancel.
            self.press_cancel_by_keys(window)
        with step(self.desktop, "tab-to-yes"):
            dialog = wizard.exit_question()
            # Each showing starts afresh with the focus on Yes, whatever the last answer was.
            self.press(dialog, "Tab", "No")
            self.press(dialog, "shift+Tab", "Yes")
            self.desktop.screenshot("exit-question-yes")
        with step(self.desktop, "space-on-yes-ends"):
            self.desktop.key(dialog, "space")
            self.assertEqual(wizard.wait_exit(), 0, wizard.log())
            self.assert_untouched(before)

    def expect_ready_after_pressing_next_twice(self, press, name):
        """From the accepted Licence page, with an earlier install's fonts in the folder, press
        (a function of the window) presses Next twice in quick succession and returns how many
        milliseconds the X server's stamps of the two lay apart at the most: the second press
        would land on Install, which has just taken Next's place. Once the wizard has handled
        both, it shows the Ready page and has installed nothing. A busy server may make the
        presses later than asked, and too far apart for a double-click: such a try shows
        nothing, and a fresh wizard is tried. Returns the wizard, its window and the fonts as
        they were."""
        spans = []
        for attempt in range(1, PRESS_TRIES + 1):
            tag = "" if attempt == 1 else f"-try{attempt}"
            before, wizard, window = self.accepted_licence_in_a_home_of_its_own(tag)
            with step(self.desktop, f"{name}{tag}"):
                spans.append(press(window))
                print(f"\n{name}{tag}: the presses at most {spans[-1]} ms apart", file=sys.stderr)
                if spans[-1] >= driver.DOUBLE_CLICK_INTERVAL:
                    wizard.kill()
                    driver.wait_until(lambda: not self.desktop.window_shown(driver.MAIN_TITLE),
                                      "the wizard's window to go")
                    continue
                self.desktop.wait_handled()
                driver.wait_until(lambda: window.page() is not None, "a page to show")
                self.assertEqual(window.page(), "Ready")
                self.desktop.screenshot(f"ready-after-{name}")
                self.assert_untouched(before)
            return wizard, window, before
        self.fail(f"in {PRESS_TRIES} tries the X server, busy, never made the two presses within "
                  f"{driver.DOUBLE_CLICK_INTERVAL} ms of each other: at most {spans} ms apart")

    def accepted_licence_in_a_home_of_its_own(self, tag):
        """For a scenario tried more than once: a wizard in a home of its own, which holds an
        earlier install's fonts, on the accepted Licence page. Returns the fonts as they were,
        the wizard and its window."""
        self.home = Path(tempfile.mkdtemp(prefix=f"home{tag}-", dir=self.desktop.artefacts))
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        before = self.seed_fonts()
        wizard, window = self.start(tag=tag)
        self.go_to_licence(window, f"licence{tag}")
        self.accept_licence(window, tag)
        return before, wizard, window

    def test_double_click_on_next_stops_at_ready_then_install_installs(self):
        wizard, window, _ = self.expect_ready_after_pressing_next_twice(
            lambda window: window.click(driver.centre(driver.NEXT), times=2, apart=120),
            "double-click-on-next")
        self.install(wizard, window)
        self.finish(wizard, window)
        self.assert_installed()

    def test_space_twice_on_next_stops_at_ready(self):
        def space_twice(window):
            for focus in ("Cancel", "Back", "Next"):
                self.press(window, "Tab", focus)
            return self.desktop.key(window, "space space", apart=120)
        wizard, window, before = self.expect_ready_after_pressing_next_twice(
            space_twice, "space-twice-on-next")
        with step(self.desktop, "cancel-yes-ends"):
            window.click(driver.centre(driver.CANCEL))
            wizard.exit_question().click(driver.centre(driver.YES))
            self.assertEqual(wizard.wait_exit(), 0, wizard.log())
            self.assert_untouched(before)

    def press_during_a_slow_install(self, press, what):
        # The install is held at its first fsync in the font folder until the press has been
        # made and has reached the wizard, so it falls in the install however long a busy
        # machine takes to get there; what the user does meanwhile is dropped, and Finish
        # stands there once the install is done.
        if not ARGS.slow_fsync.is_file():
            self.fail(f"{ARGS.slow_fsync} does not exist")
        self.seed_fonts()
        hold = driver.HeldFsync()
        wizard, window = self.start(preload=ARGS.slow_fsync, hold=hold)
        self.addCleanup(hold.release_all)
        self.go_to_ready(window)
        with step(self.desktop, f"{what}-during-install"):
            window.click(driver.centre(driver.NEXT))
            hold.wait(driver.SANDBOX_FONTS)
            # The page shows with Cancel on it, its progress drawn as it goes; no outcome yet.
            window.wait_for_page("Installing")
            self.assertFalse(window.paints(driver.FINISHED_LABEL, driver.PAGE_BACKGROUND_SPOT),
                             "'Finished' shows while the install is held")
            press(window)
            # Once the manager has handled the press and the wizard has taken in what came
            # before, the press waits in the wizard for the install's end.
            self.desktop.settle()
            self.desktop.screenshot(f"{what}-during-install")
            hold.release_all()
        with step(self.desktop, "outcome-shown"):
            self.desktop.wait_handled()
            self.assertTrue(window.viewable() and wizard.running(),
                            f"the {what} made during the install ended the wizard")
            window.wait_for_page("Installing")
            driver.wait_until(lambda: window.paints(driver.FINISHED_LABEL,
                                                    driver.PAGE_BACKGROUND_SPOT),
                              "'Finished' on the Installing page")
            self.assertTrue(window.paints(driver.NOTICE_LINE, driver.PAGE_BACKGROUND_SPOT),
                            "no notice line (\"May need to reboot...\") after a good install")
            self.desktop.screenshot(f"installing-after-{what}-during-install")
        self.finish(wizard, window)
        self.assert_installed()

    def test_cancel_clicked_during_a_slow_install_leaves_the_outcome_shown(self):
        self.press_during_a_slow_install(
            lambda window: window.click(driver.centre(driver.CANCEL), paced=False), "cancel-click")

    def test_close_control_used_during_a_slow_install_leaves_the_outcome_shown(self):
        # The manager's close button on the frame: the manager, a program of its own, answers
        # the click at once and sends its close request, which waits for the install too.
        self.press_during_a_slow_install(lambda window: window.click_close_button(paced=False),
                                         "close-control")

    def test_window_stays_alive_through_a_slow_install(self):
        # Each fsync of the install in the font folder is held, as on a network home folder or
        # a failing disk, until the test has looked at the window. All that time the window
        # answers the manager's pings, paints what a window laid over it hid, and shows the
        # busy cursor; Cancel, which can do nothing meanwhile, shows and tells a screen reader
        # so; what the user does meanwhile is dropped, and the Installing page ends with the
        # outcome on it and Finish to use. The install is under way while an fsync of it is
        # held, so each look falls in it, however slow the machine. The screen reader's side is
        # read where there is an accessibility bus; without one the rest runs, and the test then
        # skips rather than pass it unread.
        if not ARGS.slow_fsync.is_file():
            self.fail(f"{ARGS.slow_fsync} does not exist")
        missing = driver.AccessibilityBus.missing()
        bus = None if missing else self.accessibility_bus()
        self.seed_fonts()
        hold = driver.HeldFsync()
        wizard, window = self.start(bus=bus, preload=ARGS.slow_fsync, hold=hold)
        self.addCleanup(hold.release_all)
        self.go_to_ready(window)
        cancel_enabled = window.pixels(driver.CANCEL)
        cancels = []  # what the screen and the bus showed of Cancel at each look
        probe = driver.AliveProbe(self.desktop)
        self.addCleanup(probe.close)
        arrow = probe.cursor()  # over Next, which is about to be clicked
        pings, exposures, cursors = [], [], []

        def look():
            """A ping, an exposed area repainted and the cursor, while an fsync is held."""
            pings.append(probe.ping(window))
            self.assertIsNotNone(pings[-1], "a ping went unanswered while the install was held")
            # Painted after the busy cursor was set, since the wizard sets it first.
            window.wait_for_page("Installing")
            exposures.append(probe.expose(window, HEADER_TEXT))
            self.assertIsNotNone(exposures[-1],
                                 "an exposed area was not repainted while the install was held")
            cursors.append(probe.cursor())
            cancels.append((window.pixels(driver.CANCEL), self.button_states(bus, "Cancel")))
            if len(cancels) == 1:
                self.desktop.screenshot("installing-during-a-slow-install")

        # What the user does while the install is held, one after the other: the pointer is
        # moved back over the page after the frame's close button.
        def act():
            window.click(driver.centre(driver.CANCEL), paced=False)
            self.desktop.press_keys("space", paced=False)
            window.click_close_button(paced=False)
            window.move_pointer(driver.centre(driver.STATUS_LINE))
            # The manager has handled the close button and the wizard has taken in everything:
            # it all waits in the wizard for the install's end.
            self.desktop.settle()
            self.desktop.screenshot("presses-and-close-button-during-install")

        def finished():
            return window.paints(driver.FINISHED_LABEL, driver.PAGE_BACKGROUND_SPOT)
        with step(self.desktop, "install-while-alive"):
            window.click(driver.centre(driver.NEXT))
            held = [hold.wait(driver.SANDBOX_FONTS)]
            look()
            act()
            look()
            self.desktop.screenshot("exposed-area-repainted")
            while held[-1] is not None:
                self.assertFalse(finished(), "'Finished' shows while the install is held")
                hold.release()
                held.append(hold.wait(driver.SANDBOX_FONTS, until=finished))
                if held[-1] is not None:
                    look()
        with step(self.desktop, "alive-throughout"):
            def milliseconds(waits):
                return ", ".join(f"{wait * 1000:.0f}" for wait in waits)
            print(f"\nheld at {len(held) - 1} fsyncs ({', '.join(held[:-1])}): {len(pings)} pings "
                  f"answered in {milliseconds(pings)} ms, {len(exposures)} exposed areas "
                  f"repainted in {milliseconds(exposures)} ms", file=sys.stderr)
            busy = [cursor for cursor in cursors if cursor != arrow]
            if busy:
                probe.keep_cursor(busy[0], self.desktop.artefacts / "busy-cursor.png")
            self.assertEqual(len(busy), len(cursors),
                             f"{len(cursors) - len(busy)} of {len(cursors)} looks at the pointer "
                             "while the install was held found the usual cursor")
        with step(self.desktop, "cancel-disabled-during-install"):
            print(f"Cancel's darkest pixel: {darkest(cancel_enabled)} enabled, "
                  f"{', '.join(str(darkest(shown)) for shown, _ in cancels)} while the install "
                  "was held", file=sys.stderr)
            for shown, states in cancels:
                self.assertGreater(darkest(shown), darkest(cancel_enabled) + GREYED,
                                   "Cancel does not look disabled while the install is held")
                if bus:
                    self.assertNotIn("enabled", states,
                                     "the bus calls Cancel enabled while the install is held")
        with step(self.desktop, "outcome-shown"):
            self.desktop.wait_handled()
            self.assertTrue(window.viewable() and wizard.running(),
                            "what the user did during the install ended the wizard")
            window.wait_for_page("Installing")
            self.assertTrue(window.paints(driver.NOTICE_LINE, driver.PAGE_BACKGROUND_SPOT),
                            "no notice line (\"May need to reboot...\") after a good install")
            driver.wait_until(lambda: probe.cursor() == arrow, "the usual cursor again")
            self.desktop.screenshot("installing-after-a-slow-install")
            self.assertLessEqual(darkest(window.pixels(driver.CANCEL)), darkest(cancel_enabled) + GREYED,
                                 "Finish looks disabled")
            if bus:
                self.wait_accessible(bus, lambda main: [] if "enabled" in self.button_states(bus, "Finish")
                                     else ["Finish is not enabled"])
        self.finish(wizard, window)
        self.assert_installed()
        if missing:
            self.skipTest(f"Cancel and Finish went unread on the accessibility bus: {missing}")

    def button_states(self, bus, name):
        """The states the bus gives the wizard's push button of that name, or None without a bus."""
        if bus is None:
            return None
        buttons = [button for button in self.listed(bus, "push button") if button["name"] == name]
        if len(buttons) != 1:
            raise AssertionError(f"the bus lists {len(buttons)} push buttons '{name}'")
        return buttons[0]["states"]

    def test_space_held_on_next_on_a_loaded_machine_stops_at_ready(self):
        # Space held 3 s on Next on the accepted Licence page. X repeats a held key after 660 ms
        # every 40 ms, each repeat a release and a press with one stamp, and Qt marks a pair as a
        # repeat only when it finds the press already queued, which on a loaded machine it often
        # does not: a held key must still be one press. Three tries, every core kept busy.
        self.load_every_core()
        for attempt in (1, 2, 3):
            tag = f"-try{attempt}"
            before, wizard, window = self.accepted_licence_in_a_home_of_its_own(tag)
            with step(self.desktop, f"space-held-on-next{tag}"):
                for focus in ("Cancel", "Back", "Next"):
                    self.press(window, "Tab", focus)
                self.desktop.hold_key(window, "space", 3)
                self.desktop.wait_handled()
                self.desktop.screenshot(f"after-space-held{tag}")
                self.assertTrue(window.viewable() and wizard.running(),
                                f"try {attempt}: the held Space went on through the wizard and "
                                "ended it")
                driver.wait_until(lambda: window.page() is not None, "a page to show")
                self.assertEqual(window.page(), "Ready", f"try {attempt}")
                self.assert_untouched(before)
            wizard.kill()
            driver.wait_until(lambda: not self.desktop.window_shown(driver.MAIN_TITLE),
                              "the wizard's window to go")

    def test_space_held_on_install_without_the_payload_on_a_loaded_machine_leaves_the_error_shown(self):
        # A build without its font payload fails the install, and the default error dialog says
        # so while Space, which pressed Install, is still held. Its repeats, which a busy machine
        # hands over late and which Qt then does not mark as repeats, must not end the dialog
        # before it is read; a fresh press does, and the Installing page with Cancel is left.
        # Three tries, every core kept busy.
        if not ARGS.without_payload.is_file():
            self.fail(f"{ARGS.without_payload} does not exist")
        self.load_every_core()
        for attempt in (1, 2, 3):
            tag = f"-try{attempt}"
            self.home = Path(tempfile.mkdtemp(prefix=f"home{tag}-", dir=self.desktop.artefacts))
            self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
            (self.home / FONTS).mkdir(parents=True)
            wizard, window = self.start(tag=tag, binary=ARGS.without_payload)
            self.go_to_ready(window, tag)
            with step(self.desktop, f"space-held-on-install{tag}"):
                for focus in ("Cancel", "Back", "Next"):
                    self.press(window, "Tab", focus)
                self.desktop.hold_key(window, "space", 3)
                self.desktop.settle()
                self.desktop.screenshot(f"after-space-held{tag}")
                self.assertTrue(self.desktop.window_shown(ERROR_TITLE),
                                f"try {attempt}: no error dialog after the release: the held Space "
                                "ended it, or the install did not fail")
                self.assertTrue(wizard.running(), f"try {attempt}: the wizard ended")
            with step(self.desktop, f"fresh-space-ends-the-dialog{tag}"):
                dialog = driver.Window(self.desktop, ERROR_TITLE)
                self.desktop.key(dialog, "space")
                driver.wait_until(lambda: not self.desktop.window_shown(ERROR_TITLE),
                                  "the error dialog to end on a fresh Space")
                window.wait_for_page("Installing")
                self.desktop.screenshot(f"installing-after-the-error{tag}")
            with step(self.desktop, f"cancel-ends{tag}"):
                window.click(driver.centre(driver.CANCEL))
                self.assertEqual(wizard.wait_exit(), 0, wizard.log())
                self.assertEqual(driver.files_in(self.home),
                                 driver.SANDBOX_MOUNT_POINTS | {"Library", FONTS})

    def load_every_core(self):
        """Keeps every core of the machine busy for the rest of the test (stress-ng)."""
        if shutil.which("stress-ng") is None:
            self.fail("stress-ng is missing (tools/install-deps installs it)")
        with open(self.desktop.artefacts / "stress-ng.log", "wb") as log:
            load = subprocess.Popen(["stress-ng", "--cpu", "0", "--timeout", "600"],
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    start_new_session=True)
        self.addCleanup(driver.end, load)

    def test_both_windows_carry_the_program_icon(self):
        # The title bars and the task bar show the program's icon, not Qt's: the manager is
        # given it at 32 and 64 pixels, as the pictures hold it, and each window's title as the
        # name beside it.
        wizard, window = self.start()
        expected = {(size, size): images.to_argb(images.read(PICTURES / name))
                    for size, name in ((32, "icon.png"), (64, "icon@2x.png"))}

        def expect_icons(shown, name):
            # The icon is handed over once the setup window has drawn its first frame.
            driver.wait_until(shown.icons, f"the {name}'s icon")
            icons = shown.icons()
            self.assertEqual(sorted(icons), sorted(expected), f"the {name}'s icon sizes")
            for size, pixels in expected.items():
                # Qt holds a picture premultiplied, which may move a translucent pixel's colour
                # by one step.
                worst = max(abs((a >> shift & 0xFF) - (b >> shift & 0xFF))
                            for a, b in zip(icons[size], pixels) for shift in (0, 8, 16, 24))
                self.assertLessEqual(worst, 1, f"the {name}'s {size[0]}-pixel icon differs from "
                                     "the picture")
            # The name a task list shows beside the icon.
            self.assertEqual(shown.icon_name(), shown.title, f"the {name}'s icon name")
            shot = self.desktop.screenshot(f"{name.replace(' ', '-')}-with-icon")
            left, right, top, bottom = shown.frame_extents()
            width, _ = shown.size()
            if top:
                self.desktop.crop(shot, shown, (-left, -top, width + left + right, top),
                                  "title-bar")
            return shot
        with step(self.desktop, "setup-window-icon"):
            shot = expect_icons(window, "setup window")
            if self.desktop.manager == "jwm":
                # jwm's tray along the bottom of the screen lists the windows.
                images.write(images.crop(images.read_rgb(shot), 0, self.desktop.height - 32,
                                         self.desktop.width, 32),
                             shot.with_name(f"{shot.stem}-task-bar.png"))
        with step(self.desktop, "exit-question-icon"):
            window.click(driver.centre(driver.CANCEL))
            expect_icons(wizard.exit_question(), "exit question")
        self.answer_exit_question(wizard, driver.YES, "yes")
        with step(self.desktop, "yes-ends"):
            self.assertEqual(wizard.wait_exit(), 0, wizard.log())

    test_both_windows_carry_the_program_icon_under_jwm = also_under(
        "jwm", test_both_windows_carry_the_program_icon)

    def test_accessibility_bus_names_each_page_and_control(self):
        bus = self.accessibility_bus()
        wizard, window = self.start(bus=bus)
        self.expect_page(bus, "Welcome")
        with step(self.desktop, "cancel-on-welcome"):
            window.click(driver.centre(driver.CANCEL))
            wizard.exit_question()
        self.expect_exit_question(bus)
        self.answer_exit_question(wizard, driver.NO, "after-cancel")
        self.go_to_licence(window)
        self.expect_page(bus, "Licence")
        self.expect_licence_text(bus)
        self.expect_licence_choice(bus)
        self.accept_licence(window)
        self.expect_page(bus, "Licence accepted")
        self.next_to_ready(window)
        self.expect_page(bus, "Ready")
        self.install(wizard, window)
        self.expect_page(bus, "Installing")
        self.expect_report(bus, "Copied to /Users/demo/Library/Fonts/quol.ttf",
                           "May need to reboot to take effect")
        self.finish(wizard, window)
        self.assert_installed()

    def test_screen_reader_press_on_every_listed_button_after_install_only_finish_acts(self):
        # A screen reader lists every control of the window, shown or not, and lets its user
        # act on any: a Press on the hidden "< Back" would take the Installing page back to
        # Ready, one on the hidden "Install" run a second install. Only what shows and can be
        # used acts: after the install, Finish alone. The pages not shown are not listed at
        # all, so the licence choice behind the page has no radio button to toggle.
        bus = self.accessibility_bus()
        wizard, window = self.start(bus=bus)
        with step(self.desktop, "question-asked-once"):
            # Once asked, the question's window stays, hidden, among the application's windows.
            window.click(driver.centre(driver.CANCEL))
        self.answer_exit_question(wizard, driver.NO, "after-cancel")
        self.go_to_ready(window)
        self.install(wizard, window)
        self.expect_page(bus, "Installing")
        fonts = self.home / FONTS / "quol.ttf"
        with step(self.desktop, "press-and-toggle-every-other-button"):
            installed = fonts.stat()
            shown = window.pixels((0, 0, *driver.MAIN_SIZE))
            pressed = bus.act(APPLICATION, "push button", "Press", leave=["Finish"])
            toggled = bus.act(APPLICATION, "radio button", "Toggle")
            (self.desktop.artefacts / "acted-on.json").write_text(json.dumps(pressed + toggled,
                                                                             indent=1))
            listed = sorted((entry["window"], entry["name"], entry["showing"])
                            for entry in pressed + toggled)
            self.assertEqual(listed, sorted([
                (driver.MAIN_TITLE, "< Back", False), (driver.MAIN_TITLE, "Next >", False),
                (driver.EXIT_TITLE, "Yes", False), (driver.EXIT_TITLE, "No", False)]),
                "the screen reader lists other controls (acted-on.json)")
            self.assertTrue(all(entry["done"] is not None for entry in pressed + toggled),
                            "a control did not offer the action (acted-on.json)")
            # A press shows its button held down for a moment before it clicks: once none is
            # held, every press has clicked, and the mark shows what came of it.
            driver.wait_until(lambda: not self.held_down_buttons(bus),
                              "the pressed buttons to be let go")
            self.desktop.wait_handled()
            self.desktop.screenshot("installing-after-every-other-button-pressed")
            self.assertTrue(wizard.running(), "a press ended the wizard")
            self.assertFalse(self.desktop.window_shown(driver.EXIT_TITLE),
                             "a press showed the exit question")
            self.assertEqual(window.page(), "Installing")
            self.assertEqual(window.pixels((0, 0, *driver.MAIN_SIZE)), shown,
                             "the window changed")
            now = fonts.stat()
            self.assertEqual((now.st_ino, now.st_mtime_ns), (installed.st_ino, installed.st_mtime_ns),
                             "quol.ttf was written again: a second install ran")
        self.expect_page(bus, "Installing")
        with step(self.desktop, "press-on-finish-ends"):
            finish = bus.act(APPLICATION, "push button", "Press",
                             leave=["< Back", "Next >", "Yes", "No"])
            self.assertEqual([(entry["name"], entry["showing"], entry["done"]) for entry in finish],
                             [("Finish", True, True)])
            self.assertEqual(wizard.wait_exit(), 0, wizard.log())
        self.assert_installed()

    def listed(self, bus, role):
        """Every object of the role that the bus lists for the wizard, in any window, shown or
        not."""
        application = bus.tree(APPLICATION)
        if application is None:
            raise AssertionError(bus.failure or f"no application {APPLICATION} on the bus")

        def under(node):
            for child in node["children"]:
                if child["role"] == role:
                    yield child
                yield from under(child)
        return list(under(application))

    def held_down_buttons(self, bus):
        return [button["name"] for button in self.listed(bus, "push button")
                if "pressed" in button["states"]]

    @on_screen("2560x1600")
    def test_dense_screen_draws_pictures_from_2x_files_and_clips_nothing(self):
        windows = {scale: self.screenshot_every_window(scale) for scale in (1, 2)}
        for name, shot in windows[2].items():
            with step(self.desktop, f"{name.replace(' ', '-')}-at-scale-2-as-at-scale-1"):
                halved = images.halve(images.read_rgb(shot))
                images.write(halved, shot.with_name(f"{shot.stem}-halved.png"))
                difference, differences = images.largest_tile_difference(
                    halved, images.read_rgb(windows[1][name]), DENSE_TILE)
                images.write(differences, shot.with_name(f"{shot.stem}-halved-difference.png"))
                print(f"\n{name}: scale 2 halved differs from scale 1 by {difference:.4f} in its "
                      f"worst square", end="", file=sys.stderr)
                self.assertLess(difference, DENSE_TILE_MATCH,
                                f"the {name} at scale 2, halved, differs from it at scale 1 by "
                                f"{difference:.3f} in its worst {DENSE_TILE}-unit square "
                                f"({shot.stem}-halved-difference.png)")
        for name, rect, picture, background_spot in DENSE_PICTURES:
            with step(self.desktop, f"{picture}-picture-drawn-from-2x"):
                shot = windows[2][name]
                window = images.read_rgb(shot)
                x, y, width, height = (2 * value for value in rect)
                drawn = images.crop(window, x, y, width, height)
                images.write(drawn, shot.with_name(f"{shot.stem}-{picture}.png"))
                # Where the picture is transparent the window's background shows through.
                spot_x, spot_y = (2 * value for value in background_spot)
                background = window[spot_y, spot_x]
                box_width, box_height = (2 * value for value in PICTURE_BOXES[picture])
                differences = {}
                for source in (f"{picture}@2x", picture):
                    scaled = images.resize(images.flatten(images.read(PICTURES / f"{source}.png"),
                                                          background), box_width, box_height)
                    # In 8 bits, as the screen shows it.
                    reference = images.eight_bit(images.crop(scaled, 0, 0, width, height))
                    images.write(reference, shot.with_name(f"{shot.stem}-{source}-scaled.png"))
                    differences[source] = images.rmse(drawn, reference)
                sharp, blurred = differences[f"{picture}@2x"], differences[picture]
                print(f"\n{picture} picture: {sharp:.4f} from {picture}@2x.png, {blurred:.4f} from "
                      f"{picture}.png", end="", file=sys.stderr)
                self.assertLess(sharp, DENSE_PICTURE_MATCH,
                                f"the {picture} picture differs from {picture}@2x.png scaled to "
                                f"its box by {sharp:.4f}")
                self.assertGreater(blurred, BLURRED_FACTOR * sharp,
                                   f"it differs from {picture}.png scaled up by {blurred:.4f}, "
                                   f"not clearly more than from {picture}@2x.png ({sharp:.4f}): "
                                   "drawn from the 1x file?")

    def screenshot_every_window(self, scale):
        """Walks the wizard at a scale factor through the exit question (No) and every page and
        installs; returns a screenshot cut to the window for each page and the exit question."""
        tag = f"-scale{scale}"
        wizard, window = self.start(scale=scale, tag=tag)
        shots = {}

        def keep(name, shown):
            screen = self.desktop.screenshot(f"{name.replace(' ', '-')}{tag}")
            left, top = shown.origin()
            width, height = shown.size()
            self.assertTrue(left >= 0 and left + width <= self.desktop.width
                            and top >= 0 and top + height <= self.desktop.height,
                            f"the {name} ({width}x{height}+{left}+{top}) is not all on screen")
            shots[name] = self.desktop.crop(screen, shown, (0, 0, width // scale,
                                                            height // scale), "window")
        with step(self.desktop, f"welcome{tag}"):
            keep("Welcome", window)
        with step(self.desktop, f"exit-question{tag}"):
            window.click(driver.centre(driver.CANCEL))
            dialog = wizard.exit_question(scale)
            keep("exit question", dialog)
            dialog.click(driver.centre(driver.NO))
            driver.wait_until(lambda: not self.desktop.window_shown(driver.EXIT_TITLE),
                              "the exit question to go away after No")
        self.go_to_licence(window, f"licence{tag}")
        with step(self.desktop, f"licence{tag}"):
            keep("Licence", window)
        self.accept_licence(window, tag)
        self.next_to_ready(window, tag)
        with step(self.desktop, f"ready{tag}"):
            keep("Ready", window)
        self.install(wizard, window, tag)
        with step(self.desktop, f"installing{tag}"):
            keep("Installing", window)
        self.finish(wizard, window)
        return shots

def parse_arguments():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--binary", type=Path, default=REPO / "build/QuolFontInstall")
    parser.add_argument("--font", type=Path, default=REPO / "resources/quol.ttf")
    parser.add_argument("--run-sandboxed", type=Path, default=REPO / "tools/run-sandboxed")
    parser.add_argument("--artefacts", type=Path, default=REPO / "build/tests/e2e/artefacts")
    parser.add_argument("--slow-fsync", type=Path,
                        default=REPO / "build/tests/e2e/libe2e_slow_fsync.so")
    parser.add_argument("--without-payload", type=Path,
                        default=REPO / "build/tests/e2e/e2e_without_payload")
    return parser.parse_known_args()


if __name__ == "__main__":
    ARGS, rest = parse_arguments()
    ARGS.artefacts = ARGS.artefacts.resolve()
    unittest.main(argv=[sys.argv[0], *rest])
