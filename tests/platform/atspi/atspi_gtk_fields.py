#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A GTK3 window with an entry, a text view and a password entry, driven over
# stdin by the AT-SPI integration tests (same commands as AtspiQtFields).
# Carets count code points, as GTK does; coordinates are global.
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402,F401

window = Gtk.Window(title="atspi-gtk-fields")
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
entry = Gtk.Entry()
view = Gtk.TextView()
view.set_size_request(300, 120)
password = Gtk.Entry()
password.set_visibility(False)
for widget in (entry, view, password):
    box.add(widget)
window.add(box)
window.connect("destroy", Gtk.main_quit)
fields = {"entry": entry, "view": view, "password": password}


def answer(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def command(source, condition):
    raw = sys.stdin.readline()
    if not raw:
        Gtk.main_quit()
        return False
    words = raw.rstrip("\n").split(" ")
    target = fields.get(words[1]) if len(words) > 1 else None
    if target is None:
        answer("error")
        return True
    if words[0] == "set":
        caret = int(words[2])
        text = bytes.fromhex(words[3]).decode("utf-8") if len(words) > 3 else ""
        if target is view:
            buffer = view.get_buffer()
            buffer.set_text(text)
            buffer.place_cursor(buffer.get_iter_at_offset(caret))
        else:
            target.set_text(text)
            target.set_position(caret)
        answer("ok")
    elif words[0] == "focus":
        window.present()
        # As after typing: no select-all on focus, the caret stays put.
        if isinstance(target, Gtk.Entry):
            target.grab_focus_without_selecting()
        else:
            target.grab_focus()
        deadline = GLib.get_monotonic_time() + 5_000_000

        def check():
            if target.has_focus() and window.is_active():
                answer("focused " + words[1])
                return False
            if GLib.get_monotonic_time() > deadline:
                answer("nofocus " + words[1])
                return False
            return True

        GLib.timeout_add(10, check)
    elif words[0] == "state":
        if target is view:
            buffer = view.get_buffer()
            text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
            caret = buffer.get_iter_at_mark(buffer.get_insert()).get_offset()
        else:
            text = target.get_text()
            caret = target.get_position()
        origin = window.get_window().get_origin()
        answer("state %d %d %d %s" % (caret, origin.x, origin.y, text.encode("utf-8").hex()))
    else:
        answer("error")
    return True


window.show_all()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
answer("ready %d" % window.get_window().get_xid())
Gtk.main()
