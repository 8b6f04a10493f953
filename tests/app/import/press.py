#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Presses a button or menu item of a running Typlark over AT-SPI, as an
# assistive tool would: press.py <pid> <window title> <name>. A name ending
# in "*" matches by its start. Exits 0 once pressed, 1 when not found.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

pid, title, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
PRESSABLE = {Atspi.Role.PUSH_BUTTON, Atspi.Role.MENU_ITEM}


def matches(text):
    text = text or ""
    return text.startswith(name[:-1]) if name.endswith("*") else text == name


def find(node, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if node.get_role() in PRESSABLE and matches(node.get_name()) and node.get_state_set().contains(
                Atspi.StateType.ENABLED):
            return node
        for i in range(node.get_child_count()):
            found = find(node.get_child_at_index(i), depth + 1)
            if found:
                return found
    except Exception:
        return None
    return None


def windows(node, depth=0):
    """Frames and dialogs named `title`; sheets sit inside their parent."""
    if node is None or depth > 6:
        return
    try:
        # A top-level window of any role (a plain widget window is a filler),
        # or a dialog inside one.
        windowish = depth == 1 or node.get_role() in (Atspi.Role.FRAME, Atspi.Role.DIALOG, Atspi.Role.WINDOW)
        if windowish and node.get_name() == title:
            yield node
        for i in range(node.get_child_count()):
            yield from windows(node.get_child_at_index(i), depth + 1)
    except Exception:
        return


desktop = Atspi.get_desktop(0)
for a in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(a)
    if app is None or app.get_process_id() != pid:
        continue
    for window in windows(app):
        target = find(window)
        if target:
            action = target.get_action_iface() if hasattr(target, 'get_action_iface') else target
            if action and action.get_n_actions() > 0:
                action.do_action(0)
                sys.exit(0)
sys.exit(1)
