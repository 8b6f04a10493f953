#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints, one a line, depth first, the names of every accessible object in
# the window titled TITLE of the application named APPLICATION, through
# AT-SPI; exits 1 when there is no such window.
#   accessible_texts.py APPLICATION TITLE
import sys

from atspi_tree import walk, windows


def main():
    application, title = sys.argv[1], sys.argv[2]
    for window in windows(application, title):
        for node in walk(window):
            try:
                name = node.get_name()
            except Exception:  # an object that went away meanwhile
                continue
            if name:
                print(name)
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
