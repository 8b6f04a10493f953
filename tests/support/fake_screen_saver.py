#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A screen saver that speaks the freedesktop interface: GetActive answers
# the state given; each 0 or 1 read from standard input becomes the new
# state and is announced with ActiveChanged. Writes READY_FILE once it owns
# its bus name.
#   fake_screen_saver.py ACTIVE READY_FILE
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.ScreenSaver"
PATH = "/org/freedesktop/ScreenSaver"
XML = f"""<node><interface name="{NAME}">
<method name="GetActive"><arg type="b" direction="out"/></method>
<signal name="ActiveChanged"><arg type="b"/></signal>
</interface></node>"""

state = {"active": sys.argv[1] == "1"}


def call(connection, sender, path, interface, method, parameters, invocation):
    if method == "GetActive":
        invocation.return_value(GLib.Variant("(b)", (state["active"],)))
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def acquired(connection, name):
    with open(sys.argv[2], "w") as f:
        f.write("ready")


def command(source, condition):
    line = source.readline()
    if not line:
        loop.quit()
        return False
    state["active"] = line.strip() == "1"
    connection.emit_signal(None, PATH, NAME, "ActiveChanged", GLib.Variant("(b)", (state["active"],)))
    return True


connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
node = Gio.DBusNodeInfo.new_for_xml(XML)
connection.register_object(PATH, node.interfaces[0], call, None, None)
Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.NONE, acquired, None)
loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
loop.run()
