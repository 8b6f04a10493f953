#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A GTK 3 window with one entry (or a text view) for the typing tests to aim
# at.
#   gtk_entry.py TITLE OUTPUT_FILE [password|textview|nopaste]
# Writes the entry's text to OUTPUT_FILE whenever it changes (atomically,
# once per main-loop turn), and "<OUTPUT_FILE>.focus" while the entry has
# keyboard focus (a window manager may give it at once, when it maps). A
# line "clear" on standard input empties the entry. "<OUTPUT_FILE>.stamp"
# holds when the text last changed (CLOCK_MONOTONIC, nanoseconds), written
# before the text, for benches that time arrival in the window itself.
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402
from output_file import remove, write  # noqa: E402


def main():
    title, output = sys.argv[1], sys.argv[2]
    window = Gtk.Window(title=title)
    window.set_default_size(600, 40)
    kind = sys.argv[3] if len(sys.argv) > 3 else ""
    if kind == "textview":
        entry = Gtk.TextView()
        # Long text wraps: a window wider than X allows would end GTK.
        entry.set_wrap_mode(Gtk.WrapMode.WORD_CHAR)
        buffer = entry.get_buffer()

        def text():
            return buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)

        def set_text(value):
            buffer.set_text(value)

        changes = buffer
    else:
        entry = Gtk.Entry()
        text, set_text, changes = entry.get_text, entry.set_text, entry
    if kind == "nopaste":
        # An entry that never pastes: the paste chord does nothing.
        entry.connect("paste-clipboard", lambda widget: widget.stop_emission_by_name("paste-clipboard"))
    if kind == "password":
        # A password entry: its accessible role is password text.
        entry.set_visibility(False)
    window.add(entry)
    pending = {"dirty": False, "at": 0}

    def flush():
        pending["dirty"] = False
        write(output + ".stamp", str(pending["at"]).encode())
        write(output, text().encode("utf-8"))
        return False

    def changed(_entry):
        pending["at"] = time.monotonic_ns()
        if not pending["dirty"]:
            pending["dirty"] = True
            GLib.idle_add(flush)

    def focused(_widget, _event):
        write(output + ".focus", b"focused")
        return False

    def unfocused(_widget, _event):
        remove(output + ".focus")
        return False

    def command(source, _condition):
        line = source.readline()
        if not line:
            Gtk.main_quit()
            return False
        if "clear" in line:
            set_text("")
            flush()
        return True

    changes.connect("changed", changed)
    entry.connect("focus-in-event", focused)
    entry.connect("focus-out-event", unfocused)
    window.connect("destroy", Gtk.main_quit)
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    write(output, b"")
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
