# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""A real screen reader for the end-to-end tests: Debian's Orca on a desktop's X server and
accessibility bus (driver.Desktop, driver.AccessibilityBus), speaking through a speech-dispatcher
of its own, which synthesises with espeak-ng into libao's null output (the default output, a
sound server, is not there, and Orca hangs waiting on it). What Orca speaks is read from its
debug log as it writes it: the log goes to a pseudo-terminal, to which Orca writes line by line
(to a file it writes in blocks, seconds late). Everything it and speech-dispatcher keep lies in
the desktop's artefacts; the log as speech.txt and orca-debug.log.

Only one Orca may run for a user on a machine: Orca refuses to start beside another, and the
option that would replace it ends every Orca of the user, here and in other sessions. This one
waits for another to end, and is ended by its own process group."""

import contextlib
import os
import pty
import re
import signal
import subprocess
import threading
import time
import tty

import driver

# Orca says so once it listens to the desktop and the keyboard.
READY = "Screen reader on."
# A line of Orca's debug log that starts an entry; the lines that continue it are indented.
ENTRY = re.compile(r"^\d\d:\d\d:\d\d\.\d{6} - ")
SPOKEN = "SPEECH OUTPUT: '"
# How an entry of what Orca spoke ends: the closing quote, then the voice it was spoken in.
SPOKEN_END = re.compile(r"'(?: voice=\S+)? ?(?:\{.*\}|None)$")
CONTINUED = " " * 18

SPEECH_CONFIG = """AudioOutputMethod "libao"
AddModule "espeak-ng" "sd_espeak-ng" "/etc/speech-dispatcher/modules/espeak-ng.conf"
DefaultModule espeak-ng
LogLevel 3
"""
# Where the socket lies, relative to both programs' working folder: a socket's path may have
# no more than 107 bytes, which the artefacts' folder may already have.
SOCKET = "speechd.sock"


def normalised(text):
    return " ".join(text.split())


class ScreenReader:
    NEEDS = {
        "/usr/bin/orca": "orca",
        "/usr/bin/speech-dispatcher": "speech-dispatcher",
        "/usr/lib/x86_64-linux-gnu/speech-dispatcher/spd_libao.so": "speech-dispatcher",
        "/usr/lib/speech-dispatcher-modules/sd_espeak-ng": "speech-dispatcher-espeak-ng",
        "/usr/bin/espeak-ng": "espeak-ng",
    }

    @classmethod
    def missing(cls):
        """Why no screen reader can be had here, or None."""
        return driver.not_installed(cls.NEEDS, "screen reader to hear the wizard with")

    def __init__(self, desktop, bus):
        self.desktop = desktop
        self.folder = desktop.artefacts / "screen-reader"
        self.folder.mkdir(parents=True)
        self._said = []  # what Orca spoke, in order
        self._heard = threading.Condition()
        self._transcript = open(desktop.artefacts / "speech.txt", "w", encoding="utf-8")
        self._log = open(desktop.artefacts / "orca-debug.log", "wb")
        self.speech = self.orca = self._reader = None
        self._pty = None
        try:
            self._start_speech()
            self._start_orca(bus)
            self.wait_for([READY], 0, "Orca to start", driver.START_TIMEOUT)
        except BaseException:
            self.close()
            raise

    def _start_speech(self):
        config = self.folder / "speech-dispatcher"
        config.mkdir()
        (config / "speechd.conf").write_text(SPEECH_CONFIG)
        (self.folder / ".libao").write_text("default_driver=null\n")
        env = dict(self.desktop.env, HOME=str(self.folder), XDG_RUNTIME_DIR=str(self.folder),
                   XDG_CACHE_HOME=str(self.folder / "cache"))
        with open(self.folder / "speech-dispatcher.log", "wb") as log:
            self.speech = subprocess.Popen(
                ["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", str(config),
                 "--log-dir", str(self.folder), "--pid-file", str(self.folder / "speechd.pid"),
                 "--socket-path", SOCKET],
                cwd=self.folder, env=env, stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT, start_new_session=True)
        driver.wait_until(lambda: (self.folder / SOCKET).is_socket() or self.speech.poll() is not None,
                          "speech-dispatcher to listen", driver.START_TIMEOUT)
        if self.speech.poll() is not None:
            raise AssertionError("speech-dispatcher ended at once; see screen-reader/"
                                 "speech-dispatcher.log")

    def _start_orca(self, bus):
        others = self._other_orcas()
        if others:
            with contextlib.suppress(AssertionError):
                driver.wait_until(lambda: not self._other_orcas(), "another Orca to end",
                                  driver.START_TIMEOUT)
            if self._other_orcas():
                raise AssertionError(f"another Orca of this user runs ({self._other_orcas()}), "
                                     "and Orca runs only once per user")
        master, terminal = pty.openpty()
        tty.setraw(terminal)  # the log as written, without a terminal's line endings
        self._pty = (master, terminal)
        home = self.folder / "orca-home"
        env = dict(bus.bus_env, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
                   XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
                   XDG_RUNTIME_DIR=str(bus.bus_env["XDG_RUNTIME_DIR"]),
                   # its own windows stay off the accessibility bus; settings stay in memory
                   NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory",
                   # this speech-dispatcher, and no other started on demand
                   SPEECHD_ADDRESS=f"unix_socket:{SOCKET}", SPEECHD_CMD="/bin/false")
        with open(self.folder / "orca.log", "wb") as log:
            self.orca = subprocess.Popen(
                ["orca", f"--debug-file={os.ttyname(terminal)}"], cwd=self.folder, env=env,
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True)
        self._reader = threading.Thread(target=self._read_log, args=(master,), daemon=True)
        self._reader.start()

    @staticmethod
    def _other_orcas():
        found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                               capture_output=True, text=True)
        return found.stdout.split()

    def _read_log(self, master):
        pending = b""
        entry = None
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal closed
                return
            if not chunk:
                return
            self._log.write(chunk)
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for line in (raw.decode(errors="replace") for raw in lines):
                if entry is not None and line.startswith(CONTINUED) and not ENTRY.match(line):
                    entry += "\n" + line[len(CONTINUED):]
                elif ENTRY.match(line) and SPOKEN in line:
                    entry = line.split(SPOKEN, 1)[1]
                else:
                    entry = None
                    continue
                end = SPOKEN_END.search(entry)
                if end:
                    self._spoke(entry[:end.start()])
                    entry = None

    def _spoke(self, text):
        with self._heard:
            self._said.append(text)
            self._heard.notify_all()
            self._transcript.write(f"  {text.replace(chr(10), ' / ')}\n")
            self._transcript.flush()

    def note(self, heading):
        """A heading in the transcript, before what is spoken next."""
        with self._heard:
            self._transcript.write(f"{heading}\n")
            self._transcript.flush()

    def mark(self):
        """Where in what was spoken the next step begins."""
        with self._heard:
            return len(self._said)

    def said(self, since=0):
        with self._heard:
            return list(self._said[since:])

    def wait_for(self, texts, since, what, timeout=driver.STEP_TIMEOUT):
        """Waits until Orca has spoken each of texts, in that order, since the mark since (its
        utterances read as one text, whatever their line breaks and spacing); returns what it
        spoke meanwhile. Fails with what it did speak."""
        wanted = [normalised(text) for text in texts]

        def heard():
            spoken = normalised(" ".join(self._said[since:]))
            at = 0
            for text in wanted:
                at = spoken.find(text, at)
                if at < 0:
                    return False
                at += len(text)
            return True
        deadline = time.monotonic() + timeout
        with self._heard:
            while not heard():
                if self.orca.poll() is not None:
                    raise AssertionError(f"Orca ended while waiting for {what}; see "
                                         "screen-reader/orca.log")
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise AssertionError(
                        f"gave up after {timeout} s waiting for {what}: Orca said "
                        f"{self._said[since:]!r}, not each of {wanted!r} in that order")
                self._heard.wait(remaining)
            return list(self._said[since:])

    def close(self):
        # Orca ignores SIGTERM for seconds: ended by its own process group, at once.
        for process in (self.orca, self.speech):
            if process and process.poll() is None:
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        if self._pty:
            for fd in self._pty:
                os.close(fd)
        if self._reader:
            self._reader.join(driver.STEP_TIMEOUT)
        self._transcript.close()
        self._log.close()
