#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The session's accessibility launcher (org.a11y.Bus) coming up late, as on
# a fresh login: it takes its bus name only once a line arrives on standard
# input. From then on org.a11y.Status IsEnabled reads what the user's
# session kept (on) and can be set; GetAddress hands out ADDRESS, the
# desktop's real accessibility bus. Writes READY_FILE.loaded once it waits
# for the line, READY_FILE once it owns its name.
#   fake_accessibility_status.py ADDRESS READY_FILE
import sys

from bus_service import serve
from gi.repository import GLib

NAME = "org.a11y.Bus"
PATH = "/org/a11y/bus"
XML = """<node>
<interface name="org.a11y.Status">
<property name="IsEnabled" type="b" access="readwrite"/>
<property name="ScreenReaderEnabled" type="b" access="readwrite"/>
</interface>
<interface name="org.a11y.Bus">
<method name="GetAddress"><arg type="s" direction="out"/></method>
</interface>
</node>"""

address = sys.argv[1]
state = {"IsEnabled": True, "ScreenReaderEnabled": False}


def call(connection, sender, path, interface, method, parameters, invocation):
    if method == "GetAddress" and address:
        invocation.return_value(GLib.Variant("(s)", (address,)))
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", method)


def get_property(connection, sender, path, interface, name):
    return GLib.Variant("b", state.get(name, False))


def set_property(connection, sender, path, interface, name, value):
    state[name] = value.get_boolean()
    return True


# Loaded and waiting: the name comes within moments of the line.
with open(sys.argv[2] + ".loaded", "w") as f:
    f.write("loaded")
if sys.stdin.readline():
    serve(NAME, PATH, XML, call, sys.argv[2], lambda connection, line: None, get_property, set_property)
