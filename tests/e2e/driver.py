# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""Drives the built wizard as a person would: on an X server of its own, inside the sandbox that
tools/run-sandboxed makes, with the pointer and the keyboard. What the wizard shows is read back
from the screen, since its texts are not readable through X."""

import contextlib
import os
import select
import shutil
import subprocess
import time
from pathlib import Path

from Xlib import X, error, protocol
from Xlib import display as xdisplay

MAIN_TITLE = "Quol Font Install"
EXIT_TITLE = "Exit Setup"
MAIN_SIZE = (494, 357)
EXIT_SIZE = (478, 177)
USER = "demo"

# Generous, because two tests may share two cores with a build; every wait still ends.
START_TIMEOUT = 60
STEP_TIMEOUT = 30

# Window-relative rectangles (x, y, width, height) of the setup window.
CANCEL = (180, 322, 80, 22)
BACK = (290, 322, 80, 22)
NEXT = (392, 322, 80, 22)
ACCEPT_RADIO = (31, 237, 224, 19)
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

# What bubblewrap leaves in the bound home: the mount point of the program.
SANDBOX_MOUNT_POINTS = {"Downloads", "Downloads/QuolFontInstall"}


def centre(rect):
    x, y, width, height = rect
    return x + width // 2, y + height // 2


def wait_until(condition, what, timeout=STEP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up after {timeout} s waiting for {what}")
        time.sleep(0.05)


def files_in(folder):
    """Every path under folder, relative to it, folders included."""
    folder = Path(folder)
    return {str(path.relative_to(folder)) for path in folder.rglob("*")}


class Desktop:
    """An Xvfb of its own. It listens only on its abstract local socket, so it leaves no socket or
    lock file in /tmp; -displayfd lets it pick a display number no other server holds."""

    def __init__(self, artefacts):
        self.artefacts = Path(artefacts)
        self.artefacts.mkdir(parents=True, exist_ok=True)
        self._shots = 0
        self.env = {
            "PATH": "/usr/bin:/bin",
            "LANG": os.environ.get("LANG", "C.UTF-8"),
            # ImageMagick's scratch files stay with the artefacts.
            "MAGICK_TEMPORARY_PATH": str(self.artefacts),
        }
        read_end, write_end = os.pipe()
        with open(self.artefacts / "xvfb.log", "wb") as log:
            self.server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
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
        if getattr(self, "x", None) is not None:
            self.x.close()
            self.x = None
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()

    def run(self, *args, timeout=STEP_TIMEOUT):
        return subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=timeout)

    def screenshot(self, name):
        """The whole screen as NN-name.png in the artefact folder, numbered in the order taken."""
        self._shots += 1
        path = self.artefacts / f"{self._shots:02d}-{name}.png"
        done = self.run("/usr/bin/import", "-window", "root", str(path))
        if done.returncode != 0:
            raise AssertionError(f"screenshot {path.name} failed: {done.stderr.strip()}")
        return path

    def crop(self, screenshot, window, rect, name):
        """Part of a screenshot, window-relative, kept beside it for the eye."""
        x, y, width, height = rect
        left, top = window.origin()
        path = screenshot.with_name(f"{screenshot.stem}-{name}.png")
        subprocess.run(["/usr/bin/convert", str(screenshot), "-crop",
                        f"{width}x{height}+{left + x}+{top + y}", "+repage", str(path)],
                       env=self.env, check=True, timeout=STEP_TIMEOUT, capture_output=True)
        return path

    def find_window(self, title, timeout=STEP_TIMEOUT):
        """The one visible window with exactly this title, once the X server has mapped it."""
        try:
            done = self.run("xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}$",
                            timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"no window titled '{title}' showed within {timeout} s") from None
        ids = done.stdout.split()
        if len(ids) != 1:
            raise AssertionError(f"expected one window titled '{title}', xdotool found {ids}")
        return Window(self, int(ids[0]), title)

    def window_shown(self, title):
        return self.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").returncode == 0

    def key(self, window, keys):
        """Keys typed on the keyboard (XTEST) while the window has the keyboard focus."""
        for command in (("windowfocus", "--sync", str(window.id)), ("key", "--clearmodifiers", keys)):
            done = self.run("xdotool", *command)
            if done.returncode != 0:
                raise AssertionError(f"xdotool {' '.join(command)} failed: {done.stderr.strip()}")


class Window:
    def __init__(self, desktop, window_id, title):
        self.desktop = desktop
        self.id = window_id
        self.title = title
        self.xwindow = desktop.x.create_resource_object("window", window_id)

    def origin(self):
        try:
            position = self.desktop.root.translate_coords(self.xwindow, 0, 0)
        except error.BadWindow:
            raise AssertionError(f"the window '{self.title}' is gone") from None
        return position.x, position.y

    def size(self):
        geometry = self.xwindow.get_geometry()
        return geometry.width, geometry.height

    def click(self, point):
        """A left click at a window-relative point, pointer moved there first as a hand would.
        (No --sync: the server takes the move before the press anyway, and xdotool's --sync
        stalls for seconds when the pointer is already there.)"""
        x, y = point
        done = self.desktop.run("xdotool", "mousemove", "--window", str(self.id),
                                str(x), str(y), "click", "1")
        if done.returncode != 0:
            raise AssertionError(f"click at {point} failed: {done.stderr.strip()}")

    def request_close(self):
        """The window's close control: the WM_DELETE_WINDOW message a window manager sends."""
        x = self.desktop.x
        protocols = x.intern_atom("WM_PROTOCOLS")
        message = protocol.event.ClientMessage(
            window=self.xwindow, client_type=protocols,
            data=(32, [x.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        self.xwindow.send_event(message, event_mask=X.NoEventMask)
        x.sync()

    def pixels(self, rect):
        """The screen's RGB pixels over a window-relative rectangle, as bytes (what is seen there,
        whichever window paints it)."""
        x, y, width, height = rect
        left, top = self.origin()
        image = self.desktop.root.get_image(left + x, top + y, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data  # 32 bits a pixel: blue, green, red, padding
        rgb = bytearray(len(data) // 4 * 3)
        for channel in range(3):
            rgb[channel::3] = data[2 - channel::4]
        return bytes(rgb)

    def paints(self, rect, background_spot):
        """Whether anything but the background shows in rect; the background colour is taken
        from a spot that nothing covers."""
        background = self.pixels((*background_spot, 1, 1))
        data = self.pixels(rect)
        return data != background * (len(data) // 3)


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


class Wizard:
    """The built program started by tools/run-sandboxed with the sandbox home bound at
    /Users/demo, so that it lies at /Users/demo/Downloads/QuolFontInstall."""

    def __init__(self, desktop, run_sandboxed, binary, home, font_folder=True, log_name="wizard"):
        self.desktop = desktop
        env = dict(desktop.env)
        args = [str(run_sandboxed), str(binary), str(home), USER]
        if not font_folder:
            args.append("--no-font-folder")
        self.log_path = desktop.artefacts / f"{log_name}.log"
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT, start_new_session=True)

    def setup_window(self):
        """The setup window once it shows the Welcome page."""
        window = SetupWindow(self.desktop, self.desktop.find_window(MAIN_TITLE, START_TIMEOUT).id,
                             MAIN_TITLE)
        if window.size() != MAIN_SIZE:
            raise AssertionError(f"the setup window is {window.size()}, not {MAIN_SIZE}")
        window.wait_for_page("Welcome")
        return window

    def exit_question(self):
        """The exit question once it is shown and painted."""
        dialog = self.desktop.find_window(EXIT_TITLE)
        if dialog.size() != EXIT_SIZE:
            raise AssertionError(f"the exit question is {dialog.size()}, not {EXIT_SIZE}")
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
