#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xterm: reads lines with bash's readline, as a shell prompt
# does, and appends each to $1 with a newline, after marking itself ready in
# "$1.focus".
stty iutf8 2>/dev/null
: > "$1"
printf 'ready' > "$1.focus"
while IFS= read -e -r line; do
  printf '%s\n' "$line" >> "$1"
done
