#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xterm: reads one line through bash's readline (line editing,
# bracketed paste) and writes it to $1, after marking itself ready in
# "$1.focus".
printf 'ready' > "$1.focus"
IFS= read -e -r line
printf '%s' "$line" > "$1.tmp" && mv "$1.tmp" "$1"
