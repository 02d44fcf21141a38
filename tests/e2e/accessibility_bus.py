# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""The accessibility side of a desktop session, for the end-to-end tests. Run it under
dbus-run-session: it starts at-spi2-core's accessibility bus (its dbus-daemon configuration; the
registry daemon starts on demand from at-spi2-core's service file), answers on the session bus as
at-spi2-core's bus launcher does (org.a11y.Bus.GetAddress, and org.a11y.Status saying a screen
reader runs), prints the session bus's address and then the accessibility bus's, one a line, and
runs until its standard input closes.

Why not the launcher itself: it puts the bus on a socket file under XDG_RUNTIME_DIR, which a
program in the sandbox (a private /tmp, nothing of the host's run-time folder) cannot reach. This
bus listens on an abstract socket, which the sandbox shares with the host. And why the address is
offered on the session bus rather than in AT_SPI_BUS_ADDRESS: Qt 6.4 reads that variable but
announces the bus before its accessibility bridge listens, so the program never registers."""

import os
import subprocess
import sys
import uuid

from gi.repository import Gio, GLib

ACCESSIBILITY_CONFIG = "/usr/share/defaults/at-spi2/accessibility.conf"
INTERFACES = """
<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg type="s" name="address" direction="out"/></method>
  </interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="read"/>
    <property name="ScreenReaderEnabled" type="b" access="read"/>
  </interface>
</node>"""


def start_accessibility_bus():
    """at-spi2-core's bus daemon on a fresh abstract socket; returns it and its address once it
    listens."""
    address = f"unix:abstract=/quol-font-install/e2e/a11y-{uuid.uuid4().hex}"
    read_end, write_end = os.pipe()
    # The registry daemon, started by this bus, finds the bus by the variable.
    env = dict(os.environ, AT_SPI_BUS_ADDRESS=address)
    daemon = subprocess.Popen(
        ["dbus-daemon", f"--config-file={ACCESSIBILITY_CONFIG}", "--nofork",
         f"--address={address}", f"--print-address={write_end}"],
        pass_fds=(write_end,), env=env, stdin=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as printed:
        listening = printed.readline().strip()
    if not listening:
        daemon.wait()
        sys.exit(f"the accessibility bus did not start (dbus-daemon ended with {daemon.returncode})")
    return daemon, listening


def main():
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    daemon, address = start_accessibility_bus()
    loop = GLib.MainLoop()

    def call(connection, sender, path, interface, method, parameters, invocation):
        invocation.return_value(GLib.Variant("(s)", (address,)))

    def get_property(connection, sender, path, interface, name):
        return GLib.Variant("b", True)

    node = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
    session.register_object("/org/a11y/bus", node.interfaces[0], call, None, None)
    session.register_object("/org/a11y/bus", node.interfaces[1], None, get_property, None)
    owned = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "RequestName",
                              GLib.Variant("(su)", ("org.a11y.Bus", 4)),  # 4: do not queue
                              GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
    if owned.unpack()[0] != 1:  # 1: now the primary owner
        daemon.terminate()
        sys.exit("another program owns org.a11y.Bus on this session bus")

    print(os.environ["DBUS_SESSION_BUS_ADDRESS"], address, sep="\n", flush=True)
    GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP | GLib.IOCondition.ERR,
                      lambda channel, condition: loop.quit() or False)
    loop.run()
    daemon.terminate()
    daemon.wait()


if __name__ == "__main__":
    main()
