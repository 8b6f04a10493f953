#!/usr/bin/env bash
# Installs the dependencies, builds, and starts Typlark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
if [ -x build/src/app/typlark ]; then
  exec build/src/app/typlark "$@"
fi
echo "The application itself is not part of this build yet; running the library checks instead."
exec ctest --test-dir build --output-on-failure -L unit
