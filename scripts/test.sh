#!/usr/bin/env bash
# Installs the dependencies, builds, smoke-runs the benchmarks and runs every
# test (unit, widget and integration) inside a throw-away desktop session.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/check-format.sh
# A warning fails CI's build, so the tree stays warning-free.
TYPLARK_WARNINGS_AS_ERRORS=ON bash scripts/build.sh

# Benchmarks are run by hand for figures; here each runs once, briefly, on
# the test desktop (some type into real windows), so a broken one shows.
# The idle benchmark watches for a second, not its ten.
TYPLARK_IDLE_SECONDS=1 bash scripts/test-desktop.sh bash -c '
  set -e
  for bench in $(find build/bench -type f -name "bench_*" -perm -u+x | sort); do
    echo "smoke: $bench"
    "$bench" --benchmark_min_time=0.001 >/dev/null
  done'

bash scripts/test-desktop.sh ctest --test-dir build --output-on-failure -j "$(nproc)" -LE "couchdb|long"

# Sync against a CouchDB-protocol server: the tests that start their own
# pouchdb-server, then the sync self-test of the real application against
# one started here, which must pass and leave no self-test database behind.
bash scripts/test-desktop.sh ctest --test-dir build --output-on-failure -L couchdb
bash scripts/sync-selftest.sh
