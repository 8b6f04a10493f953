#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the names of every label, button and text in the accessible tree
# of the application whose name contains APP, one per line.
#   accessible_texts.py APP
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth, out):
    if node is None or depth > 40:
        return
    try:
        name = node.get_name()
        if name:
            out.append(name)
        for i in range(node.get_child_count()):
            walk(node.get_child_at_index(i), depth + 1, out)
    except Exception:
        return


def main():
    wanted = sys.argv[1]
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and wanted.lower() in (app.get_name() or "").lower():
            walk(app, 0, out)
    if not out:
        names = [desktop.get_child_at_index(i).get_name() for i in range(desktop.get_child_count())]
        print("no application named %s among %s" % (wanted, names), file=sys.stderr)
    for name in out:
        print(name)


if __name__ == "__main__":
    main()
