#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test (unit, widget and
# integration) inside a throw-away desktop session, then smoke-runs the
# benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh

for bench in build/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "smoke: $bench"
  "$bench" --benchmark_min_time=0.001 >/dev/null
done

bash scripts/test-desktop.sh ctest --test-dir build --output-on-failure -j "$(nproc)"
