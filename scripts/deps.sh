#!/usr/bin/env bash
# Installs every Debian package Typlark needs to build, run and test.
# Idempotent: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # a linker that links each of the many test programs in about a second
  lld
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # core libraries
  libicu-dev nlohmann-json3-dev libssl-dev libsodium-dev libcurl4-openssl-dev
  libsqlite3-dev libplist-dev libyaml-cpp-dev libarchive-dev libxml2-dev libglib2.0-dev
  # opened by name at their first use, not linked: named here, not only
  # pulled in by their -dev packages
  libcurl4 libarchive13 libxml2 libcanberra0 libsqlite3-0 libsodium23 libsecret-1-0
  # gdbus, which the start-up tests call to read the accessibility bus
  libglib2.0-bin
  # platform layer
  libx11-dev libx11-xcb-dev libxtst-dev libxi-dev libxkbcommon-dev libxkbcommon-x11-dev
  libatspi2.0-dev at-spi2-core libsecret-1-dev libcanberra-dev sound-theme-freedesktop
  # user interface
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qcoro-qt6-dev libgl-dev
  # spell checking in the snippet editor
  libhunspell-dev hunspell-en-us
  # script snippets run with zsh
  zsh
  # the throw-away test desktop
  xvfb xauth xdotool x11-utils x11-xkb-utils xterm xclip trayer dbus dbus-x11 gnome-keyring openbox
  # every core busy beside a test run, as CI's machine may be
  stress-ng
  python3-gi gir1.2-gtk-3.0 gir1.2-atspi-2.0 imagemagick fonts-dejavu-core
  # an input method to switch during tests (with its test engine's bindings)
  ibus gir1.2-ibus-1.0
  # what a Debian desktop typically carries beside: the tests must pass with it
  # installed (a desktop portal the session bus could start, a monospace font
  # fontconfig does not flag as such)
  xdg-desktop-portal xdg-desktop-portal-gtk fonts-noto-mono fonts-noto-core
  # the CouchDB-protocol test server (pouchdb-server, from npm below)
  nodejs
)
# Debian's npm only where no npm command exists already.
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(npm); fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Sync tests and the sync self-test talk to a CouchDB-protocol server.
POUCHDB_VERSION=4.2.0
cd "$(dirname "$0")/.."
if [ ! -x build/tools/node_modules/.bin/pouchdb-server ] \
  || ! grep -q "\"version\": \"$POUCHDB_VERSION\"" build/tools/node_modules/pouchdb-server/package.json 2>/dev/null; then
  mkdir -p build/tools
  # The tests run it in memory, so no native add-on is needed; skipping
  # install scripts keeps npm from downloading or compiling one.
  npm install --no-audit --no-fund --ignore-scripts --prefix build/tools "pouchdb-server@$POUCHDB_VERSION"
fi
