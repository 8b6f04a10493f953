#!/usr/bin/env bash
# Configures and builds everything (application, tests, benchmarks) in build/.
# TYPLARK_WARNINGS_AS_ERRORS=ON fails the build on any warning (CI does).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TYPE="${TYPLARK_BUILD_TYPE:-Release}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
  -DTYPLARK_WARNINGS_AS_ERRORS="${TYPLARK_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build build -j "$(nproc)"
