# SPDX-License-Identifier: GPL-3.0-or-later
# What the stand-in bus services share: one object with its interfaces on the
# session bus under a well-known name, READY_FILE written once the name is
# owned, and each line read from standard input handed on until it ends.
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def serve(name, path, xml, call, ready_file, on_line, get_property=None, set_property=None):
    """Runs until standard input ends; on_line(connection, line) per line.
    The interface's properties, when it has any, are read and written
    through get_property and set_property."""
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(xml)
    for interface in node.interfaces:
        connection.register_object(path, interface, call, get_property, set_property)

    def acquired(_connection, _name):
        with open(ready_file, "w") as f:
            f.write("ready")

    Gio.bus_own_name_on_connection(connection, name, Gio.BusNameOwnerFlags.NONE, acquired, None)
    loop = GLib.MainLoop()

    def command(source, _condition):
        line = source.readline()
        if not line:
            loop.quit()
            return False
        on_line(connection, line.strip())
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    loop.run()
