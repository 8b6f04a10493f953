#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# What a terminal program reads, for the side-by-side bench: runs in xterm,
# puts the terminal in raw mode and appends every byte it reads to OUTPUT,
# after writing when it read them (CLOCK_MONOTONIC, nanoseconds) to
# OUTPUT.stamp. OUTPUT.focus says it is reading.
#   terminal_reader.py OUTPUT
import os
import sys
import termios
import time
import tty


def replace(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    output = sys.argv[1]
    tty.setraw(0, termios.TCSANOW)
    replace(output + ".focus", b"ready")
    while True:
        data = os.read(0, 65536)
        if not data:
            return
        replace(output + ".stamp", str(time.monotonic_ns()).encode())
        with open(output, "ab") as f:
            f.write(data)


if __name__ == "__main__":
    main()
