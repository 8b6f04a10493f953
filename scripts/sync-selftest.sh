#!/usr/bin/env bash
# Runs the sync self-test of build/src/app/typlark against a pouchdb-server
# started on a free loopback port; fails when a step fails or a self-test
# database is left behind. The report is build/sync-selftest.json.
set -euo pipefail
cd "$(dirname "$0")/.."

server=build/tools/node_modules/.bin/pouchdb-server
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
work=$(mktemp -d)
(cd "$work" && exec "$OLDPWD/$server" --in-memory --host 127.0.0.1 --port "$port" >"$work/server.log" 2>&1) &
pid=$!
cleanup() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

url="http://127.0.0.1:$port"
for _ in $(seq 1 240); do
  if curl -sf "$url/" >/dev/null; then break; fi
  sleep 0.5
done
curl -sf "$url/" >/dev/null || { echo "pouchdb-server did not start"; cat "$work/server.log"; exit 1; }

status=0
TYPLARK_SYNC_SELFTEST=build/sync-selftest.json TYPLARK_SYNC_SELFTEST_SERVER="$url" \
  QT_QPA_PLATFORM=offscreen build/src/app/typlark || status=$?
cat build/sync-selftest.json
if [ "$status" -ne 0 ]; then
  echo "sync self-test failed (exit status $status)"
  exit 1
fi
if curl -sf "$url/_all_dbs" | grep -q 'typlark-selftest-'; then
  echo "a self-test database was left behind"
  exit 1
fi
echo "sync self-test passed"
