#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A screen saver that speaks the freedesktop interface: GetActive answers
# the state given; each 0 or 1 read from standard input becomes the new
# state and is announced with ActiveChanged. Writes READY_FILE once it owns
# its bus name.
#   fake_screen_saver.py ACTIVE READY_FILE
import sys

from bus_service import serve
from gi.repository import GLib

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


def active(connection, line):
    state["active"] = line == "1"
    connection.emit_signal(None, PATH, NAME, "ActiveChanged", GLib.Variant("(b)", (state["active"],)))


serve(NAME, PATH, XML, call, sys.argv[2], active)
