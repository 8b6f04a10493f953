#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A desktop portal that knows one setting: org.freedesktop.appearance
# color-scheme. Starts at the scheme given; each number read from standard
# input becomes the new scheme and is announced with SettingChanged.
# Writes READY_FILE once it owns its bus name.
#   fake_portal.py SCHEME READY_FILE
import sys

from bus_service import serve
from gi.repository import GLib

PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
XML = f"""<node><interface name="{INTERFACE}">
<method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
<signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>"""

state = {"scheme": int(sys.argv[1])}


def call(connection, sender, path, interface, method, parameters, invocation):
    namespace, key = parameters.unpack()
    if method == "Read" and namespace == "org.freedesktop.appearance" and key == "color-scheme":
        # Version 1 of the interface wraps the value twice.
        inner = GLib.Variant("v", GLib.Variant("u", state["scheme"]))
        invocation.return_value(GLib.Variant("(v)", (inner,)))
    else:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")


def scheme(connection, line):
    state["scheme"] = int(line)
    connection.emit_signal(
        None, PATH, INTERFACE, "SettingChanged",
        GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme", GLib.Variant("u", state["scheme"]))))


serve("org.freedesktop.portal.Desktop", PATH, XML, call, sys.argv[2], scheme)
