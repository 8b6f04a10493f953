#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Presses a control of a running application over the accessibility bus,
# as a screen reader would.
#   press.py APP NAME [INDEX]   presses the INDEX-th (0) showing control named NAME
#   press.py APP --focused      prints the role and name of the focused object
#   press.py APP --has NAME     succeeds when a showing object is named NAME
#   press.py APP --text NAME    prints the text of the showing object named NAME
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


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def main():
    app_name, name = sys.argv[1], sys.argv[2]
    desktop = Atspi.get_desktop(0)
    apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
    apps = [a for a in apps if a is not None and a.get_name() == app_name]
    if name == "--focused":
        for app in apps:
            for node in walk(app):
                try:
                    if node.get_state_set().contains(Atspi.StateType.FOCUSED):
                        print(node.get_role_name() + "|" + (node.get_name() or ""))
                        return 0
                except Exception:
                    continue
        return 1
    if name in ("--has", "--text"):
        wanted = sys.argv[3]
        for app in apps:
            for node in walk(app):
                try:
                    if node.get_name() == wanted and showing(node):
                        if name == "--text":
                            text = node.get_text_iface()
                            print(text.get_text(0, text.get_character_count()) if text else "")
                        return 0
                except Exception:
                    continue
        return 1
    index = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    found = []
    for app in apps:
        for node in walk(app):
            try:
                if node.get_name() == name and showing(node) and node.get_action_iface() is not None \
                        and node.get_action_iface().get_n_actions() > 0:
                    found.append(node)
            except Exception:
                continue
    if len(found) <= index:
        return 1
    target = found[index]
    action = target.get_action_iface()
    return 0 if action.do_action(0) else 1


if __name__ == "__main__":
    sys.exit(main())
