#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints, one a line, depth first, the names of every accessible object in
# the window titled TITLE of the application named APPLICATION, through
# AT-SPI; exits 1 when there is no such window.
#   accessible.py texts APPLICATION TITLE
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def texts(node, depth=0):
    if node is None or depth > 40:
        return
    try:
        name = node.get_name()
        if name:
            print(name)
        count = node.get_child_count()
    except Exception:  # an object that went away meanwhile
        return
    for i in range(count):
        try:
            texts(node.get_child_at_index(i), depth + 1)
        except Exception:
            pass


def main():
    application, title = sys.argv[2], sys.argv[3]
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_name() != application:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is not None and window.get_name() == title:
                texts(window)
                return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
