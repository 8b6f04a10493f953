#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xterm: reads one line from the terminal and writes it to $1,
# after marking itself ready in "$1.focus".
stty iutf8 2>/dev/null
printf 'ready' > "$1.focus"
IFS= read -r line
printf '%s' "$line" > "$1.tmp" && mv "$1.tmp" "$1"
