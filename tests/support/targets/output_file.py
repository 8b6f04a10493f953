# SPDX-License-Identifier: GPL-3.0-or-later
# How the target windows beside this file report to the test: a file
# replaced whole, so a reader never sees half of it.
import os


def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass
