# SPDX-License-Identifier: GPL-3.0-or-later
# What the accessibility scripts beside this file share: finding a running
# application's top-level windows on the AT-SPI bus and walking what they
# hold. Objects may go away while they are read; those are passed over.
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402,F401 (the scripts use it through here)


def walk(node, depth=0):
    """The node and everything below it, depth first."""
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def applications(app_name):
    """The running applications named APP_NAME."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == app_name:
            yield app


def windows(app_name, title=None):
    """The top-level windows of APP_NAME titled TITLE (all of them without)."""
    for app in applications(app_name):
        for i in range(app.get_child_count()):
            try:
                window = app.get_child_at_index(i)
            except Exception:
                continue
            if window is not None and (title is None or window.get_name() == title):
                yield window


ITEM_ROLES = {Atspi.Role.LIST_ITEM, Atspi.Role.TABLE_CELL, Atspi.Role.TREE_ITEM}


def stale_item(node):
    """Qt marks a view's current item focused even while the keyboard is
    elsewhere; the item has the focus only when its view does."""
    if node.get_role() not in ITEM_ROLES:
        return False
    view = node.get_parent()
    return view is not None and not view.get_state_set().contains(Atspi.StateType.FOCUSED)
