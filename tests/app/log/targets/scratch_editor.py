#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A plain-text editor for the latency bench on the test desktop: a GTK 3
# application ("org.typlark.ScratchEditor") that opens the file it is given
# in a text view titled "<file name> - Scratch Editor".
#   scratch_editor.py FILE
# Mirrors the view's text into "<FILE>.mirror" once per main-loop turn, so a
# test can see what was typed and taken back.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402

APP_ID = "org.typlark.ScratchEditor"


def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def open_window(app, path):
    window = Gtk.ApplicationWindow(application=app, title=os.path.basename(path) + " - Scratch Editor")
    window.set_default_size(700, 400)
    view = Gtk.TextView()
    view.set_wrap_mode(Gtk.WrapMode.CHAR)
    scroller = Gtk.ScrolledWindow()
    scroller.add(view)
    window.add(scroller)
    buffer = view.get_buffer()
    with open(path, "rb") as f:
        buffer.set_text(f.read().decode("utf-8", "replace"))
    pending = {"dirty": False}
    mirror = path + ".mirror"

    def flush():
        pending["dirty"] = False
        start, end = buffer.get_bounds()
        write(mirror, buffer.get_text(start, end, True).encode("utf-8"))
        return False

    def changed(_buffer):
        if not pending["dirty"]:
            pending["dirty"] = True
            GLib.idle_add(flush)

    buffer.connect("changed", changed)
    flush()
    window.show_all()
    view.grab_focus()


def main():
    GLib.set_prgname(APP_ID)
    app = Gtk.Application(application_id=APP_ID,
                          flags=Gio.ApplicationFlags.HANDLES_OPEN | Gio.ApplicationFlags.NON_UNIQUE)
    app.connect("open", lambda a, files, _n, _hint: [open_window(a, f.get_path()) for f in files])
    app.connect("activate", lambda a: None)
    app.run(sys.argv)


if __name__ == "__main__":
    main()
