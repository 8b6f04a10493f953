#!/usr/bin/env bash
# Configures and builds everything (application, tests, benchmarks) in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TYPE="${TYPLARK_BUILD_TYPE:-Release}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
cmake --build build -j "$(nproc)"
