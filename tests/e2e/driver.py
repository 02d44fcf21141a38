# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""Drives the built wizard as a person would: on an X server of its own with a window manager,
inside the sandbox that tools/run-sandboxed makes, with the pointer and the keyboard. What the
wizard shows is read back from the screen, since its texts are not readable through X; what a
screen reader would say is read from the accessibility bus, where there is one (AccessibilityBus);
what the window manager made of the windows is read from the properties it keeps on them."""

import contextlib
import json
import os
import select
import shutil
import socket
import subprocess
import time
import uuid
from pathlib import Path

from Xlib import X, XK, Xatom, Xutil, error, protocol
from Xlib import display as xdisplay
from Xlib.ext import xtest

import images

MAIN_TITLE = "Quol Font Install"
EXIT_TITLE = "Exit Setup"
MAIN_SIZE = (494, 357)
EXIT_SIZE = (478, 177)
USER = "demo"

# Each wait is for an event (a window shown, a page painted, a process ended); these limits only
# end a test that hangs, far beyond what a machine loaded with builds and other tests needs (a
# step there took up to 15 s). ctest's own limit for a scenario lies far beyond them.
START_TIMEOUT = 240
STEP_TIMEOUT = 120
# A person looks at what the window shows before pressing: each press is made once the wizard
# has handled everything before it (Desktop.wait_handled) and this long after. The wizard's
# buttons take no press within the double-click interval (400 ms here) after the page under
# them changed; the pause clears it by a margin no load on the machine can eat into, since both
# are measured on the X server's clock.
PAUSE = 0.6
# Milliseconds within which a second press is one with the first (Qt's double-click interval).
DOUBLE_CLICK_INTERVAL = 400
# Milliseconds from one key's press to the next's, as xdotool types them (half that from a press
# to its release).
TAP = 24
# The keys that the modifiers of a key's name ("ctrl+q") stand for.
MODIFIERS = {"alt": "Alt_L", "ctrl": "Control_L", "shift": "Shift_L"}
# Where the setup window is marked to learn that the wizard has handled what came before: a few
# device pixels in its top left corner, which no other window covers, painted a colour it never
# shows.
MARK = (0, 0, 3, 3)
MARK_PIXEL = 0xFF00FF

# The window managers the wizard is run under, each of another family, as Debian configures them:
# the command, and the name it gives itself on the root window (_NET_SUPPORTING_WM_CHECK).
MANAGERS = {
    "openbox": (["openbox", "--sm-disable"], "Openbox"),
    "jwm": (["jwm"], "JWM"),
}
# A panel along the top of the screen, as a Mac's menu bar is: the manager leaves it out of the
# work area, so that a window centred in the work area is not centred on the screen.
PANEL_HEIGHT = 24

# Window-relative rectangles (x, y, width, height) of the setup window.
CANCEL = (180, 322, 80, 22)
BACK = (290, 322, 80, 22)
NEXT = (392, 322, 80, 22)
ACCEPT_RADIO = (31, 237, 224, 19)
NOT_ACCEPT_RADIO = (31, 261, 217, 19)
PAGE_AREA = (0, 0, 494, 312)
STATUS_LINE = (34, 95, 439, 40)   # Label18, the install's report
NOTICE_LINE = (40, 268, 397, 19)  # Label21, "May need to reboot..." after a good install
FINISHED_LABEL = (34, 189, 155, 21)
# Spots that exactly one page paints on; on the other pages they are plain page background.
WELCOME_PICTURE = (5, 60, 20, 30)
LICENCE_TEXT_BOX = (160, 170, 290, 5)
PAGE_BACKGROUND_SPOT = (480, 300)
BAR_BACKGROUND_SPOT = (5, 350)
# The exit question's buttons.
YES = (274, 142, 80, 22)
NO = (380, 142, 80, 22)
EXIT_BACKGROUND_SPOT = (5, 170)

# Where the keyboard focus shows. A focused button or radio button wears the style's focus ring,
# tinted blue (the window must have had a keyboard focus change first: Qt draws no ring for the
# focus a window is shown with). The licence text shows its caret instead, at the start of its
# first line; the caret blinks, so a wait sees it lit within a blink.
BAR_FOCUS_STOPS = {"Cancel": CANCEL, "Back": BACK, "Next": NEXT}
LICENCE_FOCUS_STOPS = {"NotAcceptRadio": NOT_ACCEPT_RADIO, "AcceptRadio": ACCEPT_RADIO}
MEMO_CARET = (36, 108, 1, 14)
MEMO_CARET_AREA = (34, 106, 5, 18)  # what the caret's blinking may change
# Inside each radio button's rectangle, right of its caption; for NotAcceptRadio where the notice
# line lies over it.
RIGHT_OF_ACCEPT_CAPTION = (251, 246)
RIGHT_OF_NOT_ACCEPT_CAPTION = (244, 274)
MEMO_FIRST_LINE = (40, 106, 400, 18)  # right of the caret
EXIT_FOCUS_STOPS = {"Yes": YES, "No": NO}
FOCUS_TINT = 20         # blue above red in a ring's pixels; the style's greys have none
FOCUS_RING_PIXELS = 40  # a ring round a button has some 200 such pixels

# What bubblewrap leaves in the bound home: the mount point of the program.
SANDBOX_MOUNT_POINTS = {"Downloads", "Downloads/QuolFontInstall"}
# The font folder as the wizard sees it in its sandbox.
SANDBOX_FONTS = f"/Users/{USER}/Library/Fonts"


def centre(rect):
    x, y, width, height = rect
    return x + width // 2, y + height // 2


def wait_until(condition, what, timeout=STEP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up after {timeout} s waiting for {what}")
        time.sleep(0.05)


def end(process):
    """Ends a process this harness started, by force if it does not end when asked."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def not_installed(needs, what):
    """Why what cannot be had here, or None: the packages of needs (path: package) whose path is
    not there."""
    absent = {package for path, package in needs.items() if not Path(path).exists()}
    if absent:
        return (f"{', '.join(sorted(absent))} not installed (tools/install-deps installs them), "
                f"so there is no {what}")
    return None


def files_in(folder):
    """Every path under folder, relative to it, folders included."""
    folder = Path(folder)
    return {str(path.relative_to(folder)) for path in folder.rglob("*")}


class Desktop:
    """An Xvfb of its own with a window manager (one of MANAGERS, or None for a bare server) and a
    panel along its top. The server listens only on its abstract local socket, so it leaves no
    socket or lock file in /tmp; -displayfd lets it pick a display number no other server holds.
    The manager's home is a folder of the artefacts, so it reads the system's configuration and
    writes nothing elsewhere."""

    def __init__(self, artefacts, screen="1280x800", manager="openbox"):
        self.artefacts = Path(artefacts)
        self.artefacts.mkdir(parents=True, exist_ok=True)
        self.width, self.height = (int(value) for value in screen.split("x"))
        self.manager = manager
        self.manager_process = None
        self._shots = 0
        self.env = {
            "PATH": "/usr/bin:/bin",
            "LANG": os.environ.get("LANG", "C.UTF-8"),
        }
        read_end, write_end = os.pipe()
        with open(self.artefacts / "xvfb.log", "wb") as log:
            self.server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{screen}x24",
                 "-nolisten", "tcp", "-nolisten", "unix", "-nolock"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True)
        os.close(write_end)
        try:
            number = self._read_display_number(read_end)
        except BaseException:
            self.close()
            raise
        finally:
            os.close(read_end)
        self.env["DISPLAY"] = f":{number}"
        self.x = xdisplay.Display(self.env["DISPLAY"])
        self.root = self.x.screen().root
        # A window of the harness's own, never shown, whose property changes tell the time.
        self._clock = self.root.create_window(0, 0, 1, 1, 0, 0, window_class=X.InputOnly,
                                              event_mask=X.PropertyChangeMask)
        if manager:
            try:
                self._start_manager()
            except BaseException:
                self.close()
                raise

    def _start_manager(self):
        command, name = MANAGERS[self.manager]
        home = self.artefacts / f"{self.manager}-home"
        home.mkdir(exist_ok=True)
        with open(self.artefacts / f"{self.manager}.log", "wb") as log:
            self.manager_process = subprocess.Popen(
                command, env=dict(self.env, HOME=str(home)), stdin=subprocess.DEVNULL,
                stdout=log, stderr=log, start_new_session=True)
        wait_until(lambda: self.manager_name() == name or self.manager_process.poll() is not None,
                   f"{self.manager} to manage the screen", START_TIMEOUT)
        if self.manager_process.poll() is not None:
            raise AssertionError(f"{self.manager} ended at once; see {self.manager}.log")
        # A manager names itself before it has finished starting, and may pass over a window
        # mapped meanwhile: the panel is mapped again until the manager has taken it.
        self._panel = self._make_panel()
        deadline = time.monotonic() + START_TIMEOUT
        while self.work_area()[1] < PANEL_HEIGHT:
            if time.monotonic() > deadline:
                raise AssertionError(f"{self.manager} left the panel in the work area: "
                                     f"{self.work_area()}")
            if self.property(self._panel, "WM_STATE") is None:
                self._panel.unmap()
                self._panel.map()
                self.x.sync()
            time.sleep(0.2)

    def _make_panel(self):
        """A dock window across the top that reserves its rows (a strut), as a desktop's panel."""
        x = self.x
        panel = self.root.create_window(0, 0, self.width, PANEL_HEIGHT, 0, x.screen().root_depth,
                                        background_pixel=x.screen().white_pixel)
        cardinal, atom = x.intern_atom("CARDINAL"), x.intern_atom("ATOM")
        panel.change_property(x.intern_atom("_NET_WM_WINDOW_TYPE"), atom, 32,
                              [x.intern_atom("_NET_WM_WINDOW_TYPE_DOCK")])
        # Where it asks to be: a manager places a window that names no position of its own.
        panel.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=0, y=0,
                                  width=self.width, height=PANEL_HEIGHT)
        panel.set_wm_name("Panel")
        panel.change_property(x.intern_atom("_NET_WM_STATE"), atom, 32,
                              [x.intern_atom("_NET_WM_STATE_SKIP_TASKBAR"),
                               x.intern_atom("_NET_WM_STATE_SKIP_PAGER"),
                               x.intern_atom("_NET_WM_STATE_STICKY")])
        panel.change_property(x.intern_atom("_NET_WM_STRUT"), cardinal, 32, [0, 0, PANEL_HEIGHT, 0])
        panel.change_property(x.intern_atom("_NET_WM_STRUT_PARTIAL"), cardinal, 32,
                              [0, 0, PANEL_HEIGHT, 0, 0, 0, 0, 0, 0, self.width - 1, 0, 0])
        panel.map()
        x.sync()
        return panel

    def settle(self):
        """Waits until the manager has handled everything sent to it so far (it answers a request
        for the frame it would give a new window in turn), then until the wizard has handled
        what the manager passed on to it (wait_handled)."""
        if self.manager:
            probe = self.root.create_window(0, 0, 1, 1, 0, self.x.screen().root_depth)
            extents = self.x.intern_atom("_NET_FRAME_EXTENTS")
            request = protocol.event.ClientMessage(
                window=probe, client_type=self.x.intern_atom("_NET_REQUEST_FRAME_EXTENTS"),
                data=(32, [0, 0, 0, 0, 0]))
            self.root.send_event(request, event_mask=X.SubstructureRedirectMask
                                 | X.SubstructureNotifyMask)
            self.x.sync()
            try:
                wait_until(lambda: probe.get_full_property(extents, X.AnyPropertyType) is not None,
                           f"{self.manager} to answer")
            finally:
                probe.destroy()
                self.x.sync()
        self.wait_handled()

    def wait_handled(self):
        """Waits until the wizard has handled every event that the X server had sent it so far:
        its setup window is marked with a few pixels of its own, and sent an Expose event for
        them. The wizard takes events in the order they came, and paints over the mark from what
        it holds only once it reaches that one, so once the mark is gone every earlier event has
        been handled, with whatever its handler did, and the window shows the outcome. Without
        a setup window on the screen there is nothing left to ask."""
        found = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{MAIN_TITLE}$")
        if not found.stdout.split():
            return
        window = self.x.create_resource_object("window", int(found.stdout.split()[0]))
        x, y, width, height = MARK
        pixel = MARK_PIXEL.to_bytes(4, "little")[:3]  # as the image holds it: blue, green, red

        def marked():
            """How many of the mark's pixels show."""
            data = window.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
            return sum(data[i:i + 3] == pixel for i in range(0, len(data), 4))
        try:
            gc = window.create_gc(foreground=MARK_PIXEL)
            try:
                # The wizard may paint the spot itself between the mark and the look at it.
                for _ in range(3):
                    window.fill_rectangle(gc, x, y, width, height)
                    self.x.sync()
                    if marked() == width * height:
                        break
                else:
                    raise AssertionError("the mark on the setup window does not show: is the "
                                         "window's corner covered?")
                window.send_event(protocol.event.Expose(window=window, x=x, y=y, width=width,
                                                        height=height, count=0),
                                  event_mask=X.ExposureMask)
                self.x.sync()
            finally:
                gc.free()
            wait_until(lambda: marked() == 0, "the wizard to handle what came before")
        except (error.BadWindow, error.BadDrawable, error.BadMatch):
            return  # the window went meanwhile: what came before has been handled, by closing

    def pace(self):
        """Before a press, as a person: once the wizard shows the outcome of everything before,
        and a pause after (PAUSE)."""
        self.wait_handled()
        time.sleep(PAUSE)

    def manager_name(self):
        """The name the running window manager gives itself, or None."""
        check = self.property(self.root, "_NET_SUPPORTING_WM_CHECK")
        if not check:
            return None
        window = self.x.create_resource_object("window", check[0])
        try:
            name = window.get_full_property(self.x.intern_atom("_NET_WM_NAME"), X.AnyPropertyType)
        except error.BadWindow:
            return None
        return name.value.decode() if name else None

    def property(self, window, name):
        """A property's values (a list), or None where the window has none."""
        found = window.get_full_property(self.x.intern_atom(name), X.AnyPropertyType)
        return list(found.value) if found else None

    def work_area(self):
        """The screen less what panels reserve (x, y, width, height), as the manager says."""
        area = self.property(self.root, "_NET_WORKAREA") if self.manager else None
        return tuple(area[:4]) if area else (0, 0, self.width, self.height)

    def active_window(self):
        """The window the manager has made active (a client's id), or None."""
        active = self.property(self.root, "_NET_ACTIVE_WINDOW")
        return active[0] if active and active[0] else None

    def input_focus(self):
        """The window that has the keyboard focus, as the X server says."""
        focus = self.x.get_input_focus().focus
        return focus.id if hasattr(focus, "id") else focus

    def _read_display_number(self, fd):
        text = b""
        deadline = time.monotonic() + START_TIMEOUT
        while not text.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"Xvfb gave no display number within {START_TIMEOUT} s")
            ready, _, _ = select.select([fd], [], [], remaining)
            if ready:
                chunk = os.read(fd, 64)
                if not chunk:
                    raise AssertionError("Xvfb ended before it was ready; see xvfb.log")
                text += chunk
        return int(text)

    def close(self):
        if self.manager_process:
            end(self.manager_process)
        if getattr(self, "x", None) is not None:
            self.x.close()
            self.x = None
        end(self.server)

    def run(self, *args, timeout=STEP_TIMEOUT):
        return subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=timeout)

    def screenshot(self, name):
        """The whole screen as NN-name.png in the artefact folder, numbered in the order taken."""
        self._shots += 1
        path = self.artefacts / f"{self._shots:02d}-{name}.png"
        return images.write(self.screen(), path)

    def screen(self):
        """What the whole screen shows now, as 8-bit RGB."""
        shown = self.root.get_image(0, 0, self.width, self.height, X.ZPixmap, 0xFFFFFFFF)
        return images.from_x(shown, self.width, self.height)

    def crop(self, screenshot, window, rect, name):
        """Part of a screenshot, a window-relative rectangle in units, kept beside it for the eye."""
        x, y, width, height = window.device(rect)
        left, top = window.origin()
        path = screenshot.with_name(f"{screenshot.stem}-{name}.png")
        return images.write(images.crop(images.read_rgb(screenshot), left + x, top + y, width,
                                        height), path)

    def find_window(self, title, timeout=STEP_TIMEOUT):
        """The one visible window with exactly this title, once the X server has mapped it (its
        id: a Window is made from it)."""
        try:
            done = self.run("xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}$",
                            timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"no window titled '{title}' showed within {timeout} s") from None
        ids = done.stdout.split()
        if len(ids) != 1:
            raise AssertionError(f"expected one window titled '{title}', xdotool found {ids}")
        return int(ids[0])

    def window_shown(self, title):
        return self.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").returncode == 0

    def key(self, window, keys, apart=TAP):
        """Keys typed on the keyboard (XTEST) while the window has the keyboard focus, as
        press_keys types them."""
        self.give_keyboard_focus(window)
        return self.press_keys(keys, apart)

    def hold_key(self, window, key, seconds):
        """A key held down for some seconds while the window has the keyboard focus, at a
        person's pace: the X server repeats it meanwhile as it repeats a held key."""
        self.give_keyboard_focus(window)
        self.pace()
        self.xdotool("keydown", key)
        try:
            time.sleep(seconds)
        finally:
            self.xdotool("keyup", key)

    def give_keyboard_focus(self, window):
        """Under a window manager the manager is asked to make the window active, as a click on
        it would; on a bare server the focus is set directly."""
        if self.manager:
            if self.active_window() != window.id:
                self.xdotool("windowactivate", str(window.id))
                wait_until(lambda: self.active_window() == window.id,
                           f"{self.manager} to make '{window.title}' active")
        else:
            self.xdotool("windowfocus", "--sync", str(window.id))

    def press_keys(self, keys, apart=TAP, paced=True):
        """Keys typed on the keyboard (XTEST), to whichever window the focus is in, at a person's
        pace (pace) unless paced is false; several keys separated by spaces follow each other
        apart milliseconds apart, as fast fingers would, and what press_apart returns is
        returned. A key is a key name, or modifiers and a key joined by + ("shift+Tab"), pressed
        in that order and let go in the other. The X server times every press and release: a
        tool that sends them one by one (xdotool key) may be held up between the press and the
        release on a busy machine, long enough for the server to repeat the key, and a repeated
        Alt+F4 closes the question that the first one asked."""
        if paced:
            self.pace()
        events = []
        for key in keys.split():
            codes = [self.x.keysym_to_keycode(XK.string_to_keysym(MODIFIERS.get(name, name)))
                     for name in key.split("+")]
            events += [(X.KeyPress, code) for code in codes]
            events += [(X.KeyRelease, code) for code in reversed(codes)]
        return self.press_apart(events, apart)

    def press_apart(self, events, apart):
        """Fake input events (XTEST: type and key code or button), every other one apart
        milliseconds after the one two before it, half that between each press and its release,
        as the X server times them. A busy server makes them later than asked, and stamps them
        when it makes them: returns how many milliseconds of its clock lay, at the most, between
        the first and the last."""
        before = self.server_time()
        for index, (kind, detail) in enumerate(events):
            xtest.fake_input(self.x, kind, detail, time=apart // 2 if index else X.CurrentTime)
        # The server takes this connection's next request only once it has made every event.
        return (self.server_time() - before) & 0xFFFFFFFF

    def server_time(self, timeout=STEP_TIMEOUT):
        """The X server's time now, in milliseconds, as it stamps input: the stamp of the event
        that a property change on a window of the harness's own brings back."""
        self._clock.change_property(self.x.intern_atom("_QUOL_E2E_CLOCK"), Xatom.CARDINAL, 32, [0])
        self.x.flush()
        deadline = time.monotonic() + timeout
        while True:
            while self.x.pending_events():
                event = self.x.next_event()
                if event.type == X.PropertyNotify and event.window.id == self._clock.id:
                    return event.time
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"the X server told no time within {timeout} s")
            select.select([self.x.fileno()], [], [], remaining)

    def xdotool(self, *command):
        return self.tool("xdotool", *command)

    def tool(self, *command):
        """Runs an X tool on this display; its output, or a failure naming the command."""
        done = self.run(*command)
        if done.returncode != 0:
            raise AssertionError(f"{' '.join(command)} failed: {done.stderr.strip()}")
        return done.stdout


class Window:
    """A window of the wizard. Its rectangles and points are in units, as the layouts give them;
    at a scale factor (QT_SCALE_FACTOR) each unit is that many device pixels."""

    def __init__(self, desktop, title, timeout=STEP_TIMEOUT, scale=1):
        self.desktop = desktop
        self.id = desktop.find_window(title, timeout)
        self.title = title
        self.scale = scale
        self.xwindow = desktop.x.create_resource_object("window", self.id)

    def device(self, rect):
        return tuple(value * self.scale for value in rect)

    def origin(self):
        try:
            position = self.desktop.root.translate_coords(self.xwindow, 0, 0)
        except error.BadWindow:
            raise AssertionError(f"the window '{self.title}' is gone") from None
        return position.x, position.y

    def size(self):
        geometry = self.xwindow.get_geometry()
        return geometry.width, geometry.height

    def frame_extents(self):
        """The manager's frame around the window: left, right, top and bottom, in device pixels
        (all 0 on a bare server)."""
        extents = self.desktop.property(self.xwindow, "_NET_FRAME_EXTENTS")
        return tuple(extents) if extents else (0, 0, 0, 0)

    def frame(self):
        """The window with its frame, in the screen's device pixels: x, y, width, height."""
        left, right, top, bottom = self.frame_extents()
        x, y = self.origin()
        width, height = self.size()
        return x - left, y - top, width + left + right, height + top + bottom

    def viewable(self):
        try:
            return self.xwindow.get_attributes().map_state == X.IsViewable
        except error.BadWindow:
            return False

    def exists(self):
        try:
            self.xwindow.get_attributes()
            return True
        except error.BadWindow:
            return False

    def minimised(self):
        """Whether the manager holds the window iconic (ICCCM WM_STATE)."""
        state = self.desktop.property(self.xwindow, "WM_STATE")
        return bool(state) and state[0] == 3

    def icons(self):
        """The icons the window gives the manager (_NET_WM_ICON): {(width, height): pixels}, each
        pixel a 32-bit ARGB number."""
        values = self.desktop.property(self.xwindow, "_NET_WM_ICON") or []
        icons = {}
        while len(values) >= 2:
            width, height = values[:2]
            icons[(width, height)] = values[2:2 + width * height]
            values = values[2 + width * height:]
        return icons

    def icon_name(self):
        """The name the window gives for its icon, as task lists show it (_NET_WM_ICON_NAME),
        or None."""
        name = self.xwindow.get_full_property(self.desktop.x.intern_atom("_NET_WM_ICON_NAME"),
                                              X.AnyPropertyType)
        return name.value.decode() if name else None

    def transient_for(self):
        """The window this one is a dialog of (WM_TRANSIENT_FOR), or None."""
        parent = self.desktop.property(self.xwindow, "WM_TRANSIENT_FOR")
        return parent[0] if parent else None

    def stacking_position(self):
        """Where the window (its frame, under a manager) lies in the screen's stacking order:
        higher is nearer the top."""
        root = self.desktop.root
        window = self.xwindow
        while True:
            parent = window.query_tree().parent
            if parent.id == root.id:
                break
            window = parent
        return [child.id for child in root.query_tree().children].index(window.id)

    def has_focus(self):
        """Whether the keyboard focus is in this window, as the X server and the manager say."""
        active = self.desktop.active_window() if self.desktop.manager else self.id
        return active == self.id and self.desktop.input_focus() == self.id

    def title_bar_point(self, from_right):
        """A point in the middle row of the frame's title bar, relative to the window, from_right
        title-bar heights from its right end (where the manager puts the close button)."""
        left, right, top, bottom = self.frame_extents()
        if not top:
            raise AssertionError(f"'{self.title}' has no title bar")
        return int(self.size()[0] + right - from_right * top), -top // 2

    def click_device(self, x, y, times=1, apart=None, paced=True):
        """A left click at a point relative to the window, in device pixels (outside the window
        too: on its frame), pointer moved there first as a hand would, at a person's pace
        (Desktop.pace) unless paced is false. Clicked several times, the clicks follow each
        other apart milliseconds apart, and what Desktop.press_apart returns is returned. (No
        --sync: the server takes the move before the press anyway, and xdotool's --sync stalls
        for seconds when the pointer is already there.)"""
        if paced:
            self.desktop.pace()
        if times == 1:
            self.desktop.xdotool("mousemove", "--window", str(self.id), str(x), str(y), "click", "1")
            return
        self.desktop.xdotool("mousemove", "--window", str(self.id), str(x), str(y))
        return self.desktop.press_apart([(kind, 1) for _ in range(times)
                                         for kind in (X.ButtonPress, X.ButtonRelease)], apart)

    def move_pointer(self, point):
        """The pointer moved to a window-relative point, in the window's units."""
        x, y = (value * self.scale for value in point)
        self.desktop.xdotool("mousemove", "--window", str(self.id), str(x), str(y))

    def click_close_button(self, **how):
        """A click on the close button at the right end of the frame's title bar (how: as for
        click_device)."""
        self.click_device(*self.title_bar_point(from_right=0.5), **how)

    def close_by_manager(self):
        """The window manager asked to close the window (_NET_CLOSE_WINDOW, as a taskbar's Close
        sends): the manager sends it WM_DELETE_WINDOW."""
        self.desktop.tool("wmctrl", "-i", "-c", hex(self.id))

    def minimise(self):
        """Asks the manager to minimise the window (WM_CHANGE_STATE, as its minimise button or a
        taskbar does)."""
        self.desktop.xdotool("windowminimize", str(self.id))

    def restore(self):
        """Asks the manager to show and activate the window (_NET_ACTIVE_WINDOW, as a click on
        its taskbar entry does)."""
        self.desktop.tool("wmctrl", "-i", "-a", hex(self.id))

    def click(self, point, **how):
        """A left click at a window-relative point, in the window's units (how: as for
        click_device)."""
        return self.click_device(*(value * self.scale for value in point), **how)

    def request_close(self):
        """The window's close control on a bare server: the WM_DELETE_WINDOW message a window
        manager would send."""
        x = self.desktop.x
        protocols = x.intern_atom("WM_PROTOCOLS")
        message = protocol.event.ClientMessage(
            window=self.xwindow, client_type=protocols,
            data=(32, [x.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        self.xwindow.send_event(message, event_mask=X.NoEventMask)
        x.sync()

    def pixels(self, rect, without=None):
        """The screen's RGB pixels over a window-relative rectangle, as bytes (what is seen there,
        whichever window paints it); those of the rectangle without, if given, blacked out."""
        x, y, width, height = self.device(rect)
        left, top = self.origin()
        image = self.desktop.root.get_image(left + x, top + y, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data  # 32 bits a pixel: blue, green, red, padding
        rgb = bytearray(len(data) // 4 * 3)
        for channel in range(3):
            rgb[channel::3] = data[2 - channel::4]
        if without:
            out_x, out_y, out_width, out_height = self.device(without)
            for row in range(max(out_y - y, 0), min(out_y + out_height - y, height)):
                start = (row * width + max(out_x - x, 0)) * 3
                end = (row * width + min(out_x + out_width - x, width)) * 3
                rgb[start:end] = bytes(max(end - start, 0))
        return bytes(rgb)

    def paints(self, rect, background_spot):
        """Whether anything but the background shows in rect; the background colour is taken
        from a spot that nothing covers."""
        background = self.pixels((*background_spot, 1, 1))[:3]
        data = self.pixels(rect)
        return data != background * (len(data) // 3)

    def shows_focus_ring(self, rect):
        data = self.pixels(rect)
        tinted = sum(1 for index in range(0, len(data), 3)
                     if data[index + 2] - data[index] >= FOCUS_TINT)
        return tinted >= FOCUS_RING_PIXELS

    def focus_stops(self):
        """The window's focusable controls by name, with their rectangles."""
        return {}

    def focus(self):
        """The names of the controls that show the keyboard focus: one, or none while no ring
        shows (or the caret is between blinks)."""
        return {name for name, rect in self.focus_stops().items() if self.shows_focus_ring(rect)}

    def wait_for_focus(self, name, timeout=STEP_TIMEOUT):
        seen = []

        def focused():
            seen[:] = sorted(self.focus())
            return seen == [name]
        try:
            wait_until(focused, f"the keyboard focus on {name}", timeout)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; it shows on {seen or 'nothing'}") from None


class ExitQuestion(Window):
    def focus_stops(self):
        return EXIT_FOCUS_STOPS


class SetupWindow(Window):
    def page(self):
        """Which wizard page shows, told by what only that page paints and by the buttons."""
        def paints(rect):
            return self.paints(rect, PAGE_BACKGROUND_SPOT)
        back = self.paints(BACK, BAR_BACKGROUND_SPOT)
        next_ = self.paints(NEXT, BAR_BACKGROUND_SPOT)
        picture, text_box = paints(WELCOME_PICTURE), paints(LICENCE_TEXT_BOX)
        if not self.paints(CANCEL, BAR_BACKGROUND_SPOT):
            return None
        if picture and not text_box and not back and next_:
            return "Welcome"
        if text_box and not picture and back and next_:
            return "Licence"
        if not picture and not text_box and back and next_:
            return "Ready"
        if not picture and not text_box and not back and not next_:
            return "Installing"
        return None

    def wait_for_page(self, name, timeout=STEP_TIMEOUT):
        wait_until(lambda: self.page() == name, f"the {name} page", timeout)

    def focus_stops(self):
        # The radio buttons' places show the welcome picture on the Welcome page.
        if self.page() == "Licence":
            return BAR_FOCUS_STOPS | LICENCE_FOCUS_STOPS
        return BAR_FOCUS_STOPS

    def focus(self):
        focused = super().focus()
        if self.page() == "Licence" and self.shows_caret():
            focused.add("Memo1")
        return focused

    def shows_caret(self):
        data = self.pixels(MEMO_CARET)
        dark = sum(1 for index in range(0, len(data), 3) if sum(data[index:index + 3]) < 3 * 128)
        return dark >= 0.85 * len(data) / 3


class Wizard:
    """The built program started by tools/run-sandboxed with the sandbox home bound at
    /Users/demo, so that it lies at /Users/demo/Downloads/QuolFontInstall."""

    def __init__(self, desktop, run_sandboxed, binary, home, font_folder=True, log_name="wizard",
                 env=None, preload=None, hold=None):
        """hold, a HeldFsync, holds the wizard's fsyncs (preload: the slow fsync library)."""
        self.desktop = desktop
        # What the input guard refused, and why, goes to the wizard's log.
        env = dict(desktop.env, QT_LOGGING_RULES="quol.input.debug=true", **(env or {}),
                   **(hold.env if hold else {}))
        args = [str(run_sandboxed), str(binary), str(home), USER]
        if not font_folder:
            args.append("--no-font-folder")
        # A library preloaded into the wizard is handed over open, as /proc/self/fd/N, a name
        # that holds inside the sandbox too, where none of this machine's folders but the system's
        # are; nothing is copied into the home the wizard installs into.
        library = os.open(preload, os.O_RDONLY) if preload else None
        if library is not None:
            env["LD_PRELOAD"] = f"/proc/self/fd/{library}"
        self.log_path = desktop.artefacts / f"{log_name}.log"
        handed = (() if library is None else (library,)) + (hold.fds if hold else ())
        try:
            with open(self.log_path, "wb") as log:
                self.process = subprocess.Popen(
                    args, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                    start_new_session=True, pass_fds=handed)
        finally:
            if library is not None:
                os.close(library)
            if hold:
                hold.handed_over()

    def setup_window(self, scale=1):
        """The setup window once it shows the Welcome page, its frame (or, on a bare server, the
        window itself) centred in the work area."""
        window = SetupWindow(self.desktop, MAIN_TITLE, START_TIMEOUT, scale)
        size = tuple(value * scale for value in MAIN_SIZE)
        if window.size() != size:
            raise AssertionError(f"the setup window is {window.size()} device pixels, not {size}")
        window.wait_for_page("Welcome")
        self.wait_centred(window)
        return window

    def wait_centred(self, window):
        """Waits until the window's frame is centred in the work area: the manager frames the
        window after it is mapped, and the wizard centres it again then. Whole pixels allow an
        odd remainder of one."""
        area = self.desktop.work_area()
        seen = []

        def centred():
            if self.desktop.manager and not window.desktop.property(window.xwindow,
                                                                    "_NET_FRAME_EXTENTS"):
                seen[:] = ["no frame yet"]
                return False
            x, y, width, height = window.frame()
            seen[:] = [f"frame {width}x{height}+{x}+{y}"]
            return (abs(2 * x + width - (2 * area[0] + area[2])) <= 1
                    and abs(2 * y + height - (2 * area[1] + area[3])) <= 1)
        try:
            wait_until(centred, "the setup window centred in the work area")
        except AssertionError as failure:
            raise AssertionError(f"{failure}: {seen[0]}, work area {area[2]}x{area[3]}+{area[0]}"
                                 f"+{area[1]}") from None

    def exit_question(self, scale=1):
        """The exit question once it is shown and painted."""
        dialog = ExitQuestion(self.desktop, EXIT_TITLE, scale=scale)
        size = tuple(value * scale for value in EXIT_SIZE)
        if dialog.size() != size:
            raise AssertionError(f"the exit question is {dialog.size()} device pixels, not {size}")
        wait_until(lambda: dialog.paints(YES, EXIT_BACKGROUND_SPOT)
                   and dialog.paints(NO, EXIT_BACKGROUND_SPOT), "the exit question's buttons")
        return dialog

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=STEP_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the wizard still runs {timeout} s after it was closed") from None

    def log(self):
        return self.log_path.read_text(errors="replace")

    def kill(self):
        """Ends the sandbox if the test left it running: bubblewrap takes everything in it along."""
        if self.process.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.process.pid, 9)
            self.process.wait()


class AliveProbe:
    """Asks a window what a window manager and a person ask of a live one, on an X connection of
    its own: whether it answers the manager's ping (_NET_WM_PING: the window sends the message
    back to the root window, where this connection listens, for the structure events that Qt's
    answer is sent as), whether it paints again what a window laid over it had hidden, and which
    cursor shows (XFixes)."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.x = xdisplay.Display(desktop.env["DISPLAY"])
        self.root = self.x.screen().root
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        self.x.xfixes_query_version()
        self.protocols = self.x.intern_atom("WM_PROTOCOLS")
        self.ping_atom = self.x.intern_atom("_NET_WM_PING")
        self._stamp = 1_000_000  # ours, told from the manager's own pings by their stamps
        self.x.sync()

    def close(self):
        self.x.close()

    def ping(self, window, timeout=STEP_TIMEOUT):
        """Seconds until the window answered a ping, or None when it did not within timeout."""
        self._stamp += 1
        target = self.x.create_resource_object("window", window.id)
        message = protocol.event.ClientMessage(
            window=target, client_type=self.protocols,
            data=(32, [self.ping_atom, self._stamp, window.id, 0, 0]))
        sent = time.monotonic()
        target.send_event(message, event_mask=X.NoEventMask)
        self.x.flush()
        while True:
            while self.x.pending_events():
                event = self.x.next_event()
                if (event.type == X.ClientMessage and event.client_type == self.protocols
                        and list(event.data[1][:2]) == [self.ping_atom, self._stamp]):
                    return time.monotonic() - sent
            remaining = sent + timeout - time.monotonic()
            if remaining <= 0:
                return None
            select.select([self.x.fileno()], [], [], remaining)

    def expose(self, window, rect, timeout=STEP_TIMEOUT):
        """Lays a window of another colour over a window-relative rectangle of window, which must
        show the same pixels throughout, takes it away, and measures how long window takes to
        show them again: seconds, or None when it did not within timeout."""
        shown = window.pixels(rect)
        x, y, width, height = window.device(rect)
        left, top = window.origin()
        cover = self.root.create_window(left + x, top + y, width, height, 0,
                                        self.x.screen().root_depth, override_redirect=True,
                                        background_pixel=MARK_PIXEL)
        try:
            cover.map()
            self.x.sync()
            covered = MARK_PIXEL.to_bytes(3, "big") * (width * height)
            wait_until(lambda: window.pixels(rect) == covered, "the cover to show")
            cover.unmap()
            self.x.sync()
            gone = time.monotonic()
            while window.pixels(rect) != shown:
                if time.monotonic() - gone > timeout:
                    return None
                time.sleep(0.005)
            return time.monotonic() - gone
        finally:
            cover.destroy()
            self.x.sync()

    def cursor(self):
        """The cursor that shows where the pointer is: width, height, hot spot and its pixels
        (32-bit ARGB)."""
        image = self.x.xfixes_get_cursor_image(self.root)
        return (image.width, image.height, image.xhot, image.yhot, tuple(image.cursor_image))

    def keep_cursor(self, cursor, path):
        """A cursor as a PNG, four times its size, for the eye."""
        return images.write(images.from_argb(cursor[4], cursor[0], cursor[1]).repeat(4, axis=0)
                            .repeat(4, axis=1), path)


class HeldFsync:
    """Holds the wizard's fsyncs until the test lets them go, through the slow fsync library
    (SlowFsync.cpp) preloaded into it: Wizard(..., preload=that library, hold=this). While the
    install is held at an fsync of the font folder it is surely under way, however long the
    machine takes to get there, so what the test does and sees meanwhile happens during the
    install. Every fsync the wizard makes is told here by the path it syncs."""

    def __init__(self):
        self._ours, self._theirs = socket.socketpair()
        self.fds = (self._theirs.fileno(),)
        self.env = {"QUOL_FSYNC_HOLD_FD": str(self._theirs.fileno())}
        self._told = b""
        self.held = []  # the paths of the fsyncs held so far, in turn

    def handed_over(self):
        """The wizard has its end: the test's copy goes, so that each side sees the other go."""
        self._theirs.close()

    def wait(self, folder, until=None, timeout=STEP_TIMEOUT):
        """Waits until the wizard holds at an fsync of folder or of a file in it (as the wizard
        sees them, in its sandbox), letting other fsyncs go on at once; returns that path, or
        None once until (a function) says there is none to wait for any more."""
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" not in self._told:
                if until is not None and until():
                    return None
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise AssertionError(f"the wizard made no fsync in {folder} within {timeout} "
                                         f"s (fsyncs held before: {self.held}): is the slow "
                                         "fsync library preloaded?")
                ready, _, _ = select.select([self._ours], [], [],
                                            remaining if until is None else min(remaining, 0.05))
                if ready:
                    chunk = self._ours.recv(4096)
                    if not chunk:
                        raise AssertionError(f"the wizard ended while the test waited for an "
                                             f"fsync in {folder} (fsyncs held before: "
                                             f"{self.held})")
                    self._told += chunk
            line, self._told = self._told.split(b"\n", 1)
            path = line.decode(errors="replace")
            self.held.append(path)
            folder = str(folder).rstrip("/")
            if path == folder or path.startswith(folder + "/"):
                return path
            self.release()

    def release(self):
        """Lets the fsync that is held go on."""
        self._ours.sendall(b"g")

    def release_all(self):
        """Lets the fsync that is held, and every one after it, go on at once."""
        self._ours.close()


class AccessibilityBus:
    """The session bus and the accessibility bus of a desktop with a screen reader running, made by
    accessibility_bus.py under dbus-run-session. Both listen on abstract sockets, which the
    sandbox shares, so nothing lands in /tmp; what the bus programs write goes to the artefacts.
    env is what the wizard and the reader need to find them."""

    SCRIPT = Path(__file__).with_name("accessibility_bus.py")
    READER = Path(__file__).with_name("accessible_tree.py")
    ACTOR = Path(__file__).with_name("accessible_action.py")
    NEEDS = {
        "/usr/bin/dbus-run-session": "dbus-daemon",
        "/usr/bin/dbus-daemon": "dbus-daemon",
        "/usr/share/defaults/at-spi2/accessibility.conf": "at-spi2-core",
        "/usr/libexec/at-spi2-registryd": "at-spi2-core",
        "/usr/lib/python3/dist-packages/pyatspi": "python3-pyatspi",
    }

    @classmethod
    def missing(cls):
        """Why no accessibility bus can be had here, or None."""
        return not_installed(cls.NEEDS, "accessibility bus to read the wizard from")

    def __init__(self, desktop):
        self.desktop = desktop
        folder = desktop.artefacts / "accessibility"
        runtime = folder / "runtime"
        runtime.mkdir(parents=True, mode=0o700)
        config = folder / "session.conf"
        config.write_text(SESSION_BUS_CONFIG.format(
            address=f"unix:abstract=/quol-font-install/e2e/session-{uuid.uuid4().hex}"))
        self.bus_env = dict(desktop.env, HOME=str(folder), XDG_RUNTIME_DIR=str(runtime))
        self.log_path = folder / "buses.log"
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                ["dbus-run-session", f"--config-file={config}", "--",
                 "/usr/bin/python3", "-B", str(self.SCRIPT)],
                env=self.bus_env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                start_new_session=True)
        try:
            session, accessibility = self._read_addresses()
        except BaseException:
            self.close()
            raise
        # The wizard finds the accessibility bus as a Qt program on a desktop does, through the
        # session bus, and turns its accessibility on because a screen reader runs (neither
        # QT_ACCESSIBILITY nor QT_LINUX_ACCESSIBILITY_ALWAYS_ON is needed); the reader is told
        # the bus directly.
        self.env = {"DBUS_SESSION_BUS_ADDRESS": session}
        self.bus_env.update(self.env, AT_SPI_BUS_ADDRESS=accessibility)

    def _read_addresses(self):
        lines = b""
        deadline = time.monotonic() + START_TIMEOUT
        while lines.count(b"\n") < 2:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"the buses gave no addresses within {START_TIMEOUT} s")
            ready, _, _ = select.select([self.process.stdout], [], [], remaining)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 1024)
                if not chunk:
                    raise AssertionError("the buses ended before they were ready: "
                                         + self.log_path.read_text(errors="replace"))
                lines += chunk
        return lines.decode().split()[:2]

    def close(self):
        """Ends the session: the script stops the accessibility bus when its input closes, and
        dbus-run-session the session bus; the registry daemon leaves with its bus."""
        self.process.stdin.close()
        if self.process.poll() is None:
            try:
                self.process.wait(STEP_TIMEOUT)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, 9)
                self.process.wait()
        self.process.stdout.close()

    def tree(self, application):
        """The application's accessible objects as a screen reader finds them (see
        accessible_tree.py), kept as accessible-tree.json; None while it has not registered, or
        when the reading failed (objects may go while it reads), with the reason in failure."""
        done = subprocess.run(["/usr/bin/python3", "-B", str(self.READER), application],
                              env=self.bus_env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=STEP_TIMEOUT)
        self.failure = None
        if done.returncode != 0:
            self.failure = f"reading the accessibility bus failed: {done.stderr.strip()}"
            return None
        if not done.stdout:
            return None
        (self.desktop.artefacts / "accessible-tree.json").write_text(done.stdout)
        return json.loads(done.stdout)

    def act(self, application, role, action, leave=()):
        """A screen reader's action (AT-SPI's: "Press", "Toggle") on every object of the role
        that the application lists, in any window, shown or not, but those named in leave;
        returns what it found and did, one entry an object (see accessible_action.py)."""
        done = subprocess.run(["/usr/bin/python3", "-B", str(self.ACTOR), application, role, action,
                               *leave], env=self.bus_env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=STEP_TIMEOUT)
        if done.returncode != 0:
            raise AssertionError(f"{action} by the accessibility bus failed: {done.stderr.strip()}")
        return json.loads(done.stdout)


# A session bus with nothing to start on demand: only what AccessibilityBus runs is on it.
SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>{address}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def showing(node, role=None):
    """The objects under node, depth first, that are on screen, optionally of one role."""
    for child in node["children"]:
        if "showing" in child["states"]:
            if role is None or child["role"] == role:
                yield child
            yield from showing(child, role)


@contextlib.contextmanager
def step(desktop, name):
    """Names the step in a failure and keeps a screenshot of that moment."""
    try:
        yield
    except Exception as failure:
        try:
            shot = desktop.screenshot(f"FAILED-{name.replace(' ', '-')}").name
        except Exception as error:  # the screen may be what failed
            shot = f"none ({error})"
        raise AssertionError(f"step '{name}' failed: {failure} [screenshot: {shot}]") from failure


def fresh_folder(path):
    path = Path(path)
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path
