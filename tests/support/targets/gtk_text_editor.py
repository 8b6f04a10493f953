#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The test desktop's text editor: registered in the test home as the default
# for text/plain, it opens one file in a GTK text view and writes the text
# to $TYPLARK_SCRATCH_OUTPUT whenever it changes, and "<output>.focus" while
# the view has keyboard focus. Its title is the file's name.
#   gtk_text_editor.py FILE
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402
from output_file import remove, write  # noqa: E402


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else ""
    output = os.environ["TYPLARK_SCRATCH_OUTPUT"]
    window = Gtk.Window(title=os.path.basename(path) or "Untitled")
    window.set_default_size(500, 200)
    view = Gtk.TextView()
    window.add(view)
    buffer = view.get_buffer()
    pending = {"dirty": False}

    def flush():
        pending["dirty"] = False
        start, end = buffer.get_bounds()
        write(output, buffer.get_text(start, end, True).encode("utf-8"))
        return False

    def changed(_buffer):
        if not pending["dirty"]:
            pending["dirty"] = True
            GLib.idle_add(flush)

    def focused(_widget, _event):
        write(output + ".focus", b"focused")
        return False

    def unfocused(_widget, _event):
        remove(output + ".focus")
        return False

    buffer.connect("changed", changed)
    view.connect("focus-in-event", focused)
    view.connect("focus-out-event", unfocused)
    window.connect("destroy", Gtk.main_quit)
    write(output + ".opened", path.encode("utf-8"))
    window.show_all()
    view.grab_focus()
    Gtk.main()


if __name__ == "__main__":
    main()
