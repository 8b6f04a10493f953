#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Finds a control of a running application on the accessibility bus, as a
# user finds it on screen, so the test can click it with xdotool.
#   where.py APP NAME [WINDOW]   prints "x y" lines, the screen centres of the showing
#                                objects named NAME (inside the window titled WINDOW);
#                                an object without a name is found by its description
#   where.py APP --focused       prints the name of the focused object (an item only
#                                while its view has the focus)
#   where.py APP --checked NAME [WINDOW]   exit status 0 when that object is checked
#   where.py APP --box NAME [WINDOW]       prints "x y width height" lines, the screen
#                                boxes of those objects
# Exit status 1 when nothing matched.
import sys

from atspi_tree import Atspi, stale_item, walk, windows


def showing(app_name, name, title):
    for window in windows(app_name, title):
        for node in walk(window):
            try:
                states = node.get_state_set()
                own = node.get_name() or node.get_description()
                if own == name and states.contains(Atspi.StateType.SHOWING):
                    yield node, states
            except Exception:
                continue


def main():
    app_name, what = sys.argv[1], sys.argv[2]
    if what == "--focused":
        for window in windows(app_name, None):
            for node in walk(window):
                try:
                    if node.get_state_set().contains(Atspi.StateType.FOCUSED) and not stale_item(node):
                        print(node.get_name() or "")
                        return 0
                except Exception:
                    continue
        return 1
    if what == "--checked":
        name, title = sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None
        for _, states in showing(app_name, name, title):
            return 0 if states.contains(Atspi.StateType.CHECKED) else 1
        return 1
    boxes = what == "--box"
    if boxes:
        what = sys.argv[3]
        del sys.argv[3]
    title = sys.argv[3] if len(sys.argv) > 3 else None
    found = 1
    for node, _ in showing(app_name, what, title):
        try:
            box = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
        except Exception:
            continue
        if box.width > 0 and box.height > 0:
            if boxes:
                print(box.x, box.y, box.width, box.height)
            else:
                print(box.x + box.width // 2, box.y + box.height // 2)
            found = 0
    return found


sys.exit(main())
