#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A desktop portal that offers only a file chooser
# (org.freedesktop.portal.FileChooser) and answers every OpenFile and
# SaveFile the way ANSWER says: a file URI to choose, "cancel", or "hold"
# (never answers). Each call is written to LOG_FILE as one JSON line; READY_FILE
# is written once it owns its bus name.
#   fake_file_portal.py ANSWER LOG_FILE READY_FILE [VERSION]
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.FileChooser"
XML = f"""<node><interface name="{INTERFACE}">
<method name="OpenFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="a{{sv}}" direction="in"/><arg type="o" direction="out"/></method>
<method name="SaveFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="a{{sv}}" direction="in"/><arg type="o" direction="out"/></method>
<property name="version" type="u" access="read"/>
</interface></node>"""

answer, log_file, ready_file = sys.argv[1], sys.argv[2], sys.argv[3]
version = int(sys.argv[4]) if len(sys.argv) > 4 else 4


def plain(value):
    if isinstance(value, bytes):
        return value.rstrip(b"\0").decode()
    if isinstance(value, (list, tuple)):
        # A path given as bytes (ay) comes as a list of numbers.
        if value and all(isinstance(v, int) for v in value):
            return bytes(value).rstrip(b"\0").decode()
        return [plain(v) for v in value]
    return value


def call(connection, sender, path, interface, method, parameters, invocation):
    parent, title, options = parameters.unpack()
    with open(log_file, "a") as f:
        f.write(json.dumps({"method": method, "parent": parent, "title": title,
                            "options": {k: plain(v) for k, v in options.items()}}) + "\n")
    token = options.get("handle_token", "t")
    handle = f"{PATH}/request/{sender[1:].replace('.', '_')}/{token}"
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    if answer == "hold":
        return
    if answer == "cancel":
        response = GLib.Variant("(ua{sv})", (1, {}))
    else:
        response = GLib.Variant("(ua{sv})", (0, {"uris": GLib.Variant("as", [answer])}))

    def respond():
        connection.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response", response)
        return False

    GLib.timeout_add(50, respond)


def get_property(connection, sender, path, interface, name):
    return GLib.Variant("u", version)


def acquired(connection, name):
    with open(ready_file, "w") as f:
        f.write("ready")


connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
node = Gio.DBusNodeInfo.new_for_xml(XML)
connection.register_object(PATH, node.interfaces[0], call, get_property, None)
Gio.bus_own_name_on_connection(connection, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                               acquired, None)
GLib.MainLoop().run()
