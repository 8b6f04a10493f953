#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives a running application over the accessibility bus, as a screen
# reader would.
#   press.py APP [--within WINDOW] NAME [INDEX]
#                               presses the INDEX-th (0) showing control named NAME
#   press.py APP --focused      prints the role and name of the focused object
#   press.py APP --focused-text prints the text the focused object holds
#   press.py APP [--within WINDOW] --has NAME
#                               succeeds when a showing object is named NAME
#   press.py APP [--within WINDOW] --text NAME
#                               prints the text of the showing object named NAME
#   press.py APP [--within WINDOW] --focus NAME
#                               gives the showing object named NAME the keyboard focus
#   press.py APP [--within WINDOW] --role NAME
#                               prints the role of the showing object named NAME
#   press.py APP [--within WINDOW] --where NAME
#                               prints "x y width height" of the showing object
#                               named NAME on the screen, for a pointer to click
# A NAME holding "*" is a shell pattern ("*, Daily"). --within looks only
# inside the application's top-level windows titled WINDOW.
# Exit status 1 when nothing matched.
import fnmatch
import sys

from atspi_tree import Atspi, applications, stale_item, walk, windows


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def is_label(node):
    try:
        return node.get_role() == Atspi.Role.LABEL
    except Exception:
        return True


def rank(node):
    """Controls a user can act on first, then groupings (a section titled
    like the field it holds), then labels."""
    try:
        focusable = node.get_state_set().contains(Atspi.StateType.FOCUSABLE)
    except Exception:
        focusable = False
    return (0 if focusable else 1, is_label(node))


def named(node, wanted):
    name = node.get_name() or ""
    if "*" in wanted:
        return fnmatch.fnmatchcase(name, wanted)
    return name == wanted


def roots(app_name, within):
    if within is None:
        return list(applications(app_name))
    return list(windows(app_name, within))


def main():
    args = sys.argv[1:]
    app_name = args.pop(0)
    within = None
    if args and args[0] == "--within":
        within = args[1]
        args = args[2:]
    name = args[0]
    nodes = [node for root in roots(app_name, within) for node in walk(root)]
    if name in ("--focused", "--focused-text"):
        for node in nodes:
            try:
                if node.get_state_set().contains(Atspi.StateType.FOCUSED) and not stale_item(node):
                    if name == "--focused":
                        print(node.get_role_name() + "|" + (node.get_name() or ""))
                    else:
                        text = node.get_text_iface()
                        print(text.get_text(0, text.get_character_count()) if text else "")
                    return 0
            except Exception:
                continue
        return 1
    if name in ("--has", "--text", "--focus", "--where", "--role"):
        wanted = args[1]
        # A control before a section or a label of the same name (a row's
        # title).
        for node in sorted(nodes, key=rank):
            try:
                if named(node, wanted) and showing(node):
                    if name == "--text":
                        text = node.get_text_iface()
                        print(text.get_text(0, text.get_character_count()) if text else "")
                    elif name == "--role":
                        print(node.get_role_name())
                    elif name == "--where":
                        box = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
                        print(f"{box.x} {box.y} {box.width} {box.height}")
                    elif name == "--focus":
                        # A label may share the name: the first that takes it.
                        component = node.get_component_iface()
                        if component is None or not component.grab_focus():
                            continue
                    return 0
            except Exception:
                continue
        return 1
    index = int(args[1]) if len(args) > 1 else 0
    found = []
    for node in nodes:
        try:
            if named(node, name) and showing(node) and node.get_action_iface() is not None \
                    and node.get_action_iface().get_n_actions() > 0:
                found.append(node)
        except Exception:
            continue
    # A label named like its control (a row's title) comes after the control.
    found.sort(key=is_label)
    if len(found) <= index:
        return 1
    target = found[index]
    action = target.get_action_iface()
    return 0 if action.do_action(0) else 1


if __name__ == "__main__":
    sys.exit(main())
