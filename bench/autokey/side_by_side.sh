#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Typlark beside AutoKey, configured alike (the same snippets and
# abbreviations, Tab ends each; Typlark with a user's default settings): in
# a GTK entry and text view, a Qt line edit and plain-text edit, and a
# program reading xterm raw, for 17, 200 and 2,000 characters. Row by row the
# tools take turns, one running at a time; each time runs to the moment the
# target window stamped the complete text, net of the row's one-key
# baseline. Prints each block, then the table of ratios with the load, and
# the first expansion after each start against the later ones. With
# --user-keys N, measures instead a user's own keys into a GTK entry with an
# idle Typlark beside it and without. Installs nothing itself. Run it on the
# throw-away desktop, after a build:
#   scripts/test-desktop.sh bash bench/autokey/side_by_side.sh [--reps N]
#       [--lengths 17,200] [--targets gtk-entry,xterm]
#       [--typlark-modes auto,paste,keys] [--autokey-modes clipboard,keys]
#       [--json rows.json] [--user-keys N [--user-key-turns N]]
# BUILD names the build folder (default: build).
#
# Needs, beside what scripts/deps.sh installs, AutoKey from Debian (kept out
# of deps.sh: CI does not compare against it):
#   apt-get install --no-install-recommends autokey-gtk
# Packages this script needs: autokey-gtk, xterm, xdotool, python3-gi,
# gir1.2-gtk-3.0 (the last four come with scripts/deps.sh).
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
SOURCE="$(cd "$HERE/../.." && pwd)"
BUILD="${BUILD:-$SOURCE/build}"

if [ -z "${DISPLAY:-}" ]; then
  echo "side_by_side: needs an X display; run it under scripts/test-desktop.sh" >&2
  exit 2
fi
if ! command -v autokey-gtk >/dev/null; then
  echo "side_by_side: AutoKey is not installed (apt-get install --no-install-recommends autokey-gtk)" >&2
  exit 2
fi
for file in "$BUILD/src/app/typlark" "$BUILD/bench/autokey/autokey_library_writer" \
            "$BUILD/tests/support/typlark_qt_target"; do
  if [ ! -x "$file" ]; then
    echo "side_by_side: $file is missing; build it first (cmake --build $BUILD)" >&2
    exit 2
  fi
done
# Users have a window manager: start one unless the desktop has one.
if command -v openbox >/dev/null && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; then
  openbox >/dev/null 2>&1 &
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
    sleep 0.05
  done
fi
# Accessibility on for applications started from here (Typlark does this
# too, but the first Qt target may start before it has).
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null

exec /usr/bin/python3 "$HERE/side_by_side.py" --typlark "$BUILD/src/app/typlark" \
  --writer "$BUILD/bench/autokey/autokey_library_writer" \
  --qt-target "$BUILD/tests/support/typlark_qt_target" "$@"
