#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside xterm: passes every byte typed on to $1 as it comes (raw mode,
# no echo; BackSpace arrives as DEL), after marking itself ready in
# "$1.focus".
stty raw -echo
printf 'ready' > "$1.focus"
exec cat >> "$1"
