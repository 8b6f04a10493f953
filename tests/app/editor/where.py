#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Finds a control of a running application on the accessibility bus, as a
# user finds it on screen, so the test can click it with xdotool.
#   where.py APP NAME        prints "x y", the screen centre of the first showing object named NAME
#   where.py APP --focused   prints the name of the focused object
# Exit status 1 when nothing matched.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.get_child_count()):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def main():
    app_name, name = sys.argv[1], sys.argv[2]
    desktop = Atspi.get_desktop(0)
    apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
    apps = [a for a in apps if a is not None and a.get_name() == app_name]
    for app in apps:
        for node in walk(app):
            try:
                states = node.get_state_set()
                if name == "--focused":
                    if states.contains(Atspi.StateType.FOCUSED):
                        print(node.get_name() or "")
                        return 0
                    continue
                if node.get_name() == name and states.contains(Atspi.StateType.SHOWING):
                    box = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
                    print(box.x + box.width // 2, box.y + box.height // 2)
                    return 0
            except Exception:
                continue
    return 1


sys.exit(main())
