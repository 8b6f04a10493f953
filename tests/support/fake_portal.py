#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A desktop portal that knows one setting: org.freedesktop.appearance
# color-scheme. Starts at the scheme given; each number read from standard
# input becomes the new scheme and is announced with SettingChanged.
# Writes READY_FILE once it owns its bus name.
#   fake_portal.py SCHEME READY_FILE
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
XML = f"""<node><interface name="{INTERFACE}">
<method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
<signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>"""

state = {"scheme": int(sys.argv[1]), "connection": None}


def call(connection, sender, path, interface, method, parameters, invocation):
    namespace, key = parameters.unpack()
    if method == "Read" and namespace == "org.freedesktop.appearance" and key == "color-scheme":
        # Version 1 of the interface wraps the value twice.
        inner = GLib.Variant("v", GLib.Variant("u", state["scheme"]))
        invocation.return_value(GLib.Variant("(v)", (inner,)))
    else:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")


def acquired(connection, name):
    with open(sys.argv[2], "w") as f:
        f.write("ready")


def command(source, condition):
    line = source.readline()
    if not line:
        loop.quit()
        return False
    state["scheme"] = int(line.strip())
    state["connection"].emit_signal(
        None, PATH, INTERFACE, "SettingChanged",
        GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme", GLib.Variant("u", state["scheme"]))))
    return True


connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
state["connection"] = connection
node = Gio.DBusNodeInfo.new_for_xml(XML)
connection.register_object(PATH, node.interfaces[0], call, None, None)
Gio.bus_own_name_on_connection(connection, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                               acquired, None)
loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
loop.run()
