#!/usr/bin/env bash
# Installs the dependencies, builds, and starts Typlark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
if [ -x build/src/app/typlark ]; then
  # The launcher entry, so the desktop can start this copy again (without a
  # tray that is the way back to the editor) and hand it typlark:// links.
  app="$(pwd)/build/src/app/typlark"
  entries="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
  mkdir -p "$entries"
  sed "s|^Exec=typlark|Exec=\"$app\"|" data/com.fernquist.typlark.desktop >"$entries/com.fernquist.typlark.desktop.new"
  mv "$entries/com.fernquist.typlark.desktop.new" "$entries/com.fernquist.typlark.desktop"
  exec "$app" "$@"
fi
echo "The application itself is not part of this build yet; running the library checks instead."
exec ctest --test-dir build --output-on-failure -L unit
