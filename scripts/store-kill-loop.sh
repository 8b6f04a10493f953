#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Kills the library store with SIGKILL at random moments, many times, while
# it saves and while it restores backups, and checks after every kill that
# nothing acknowledged was lost and the library is never empty. Run by hand
# (it takes a few minutes), not in CI:
#
#   scripts/store-kill-loop.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to ./build, RUNS (per loop) to 100.
set -u
build=${1:-build}
runs=${2:-100}
driver="$build/bench/store/store_crash_driver"
if [[ ! -x $driver ]]; then
  echo "build $driver first: cmake --build $build --target store_crash_driver" >&2
  exit 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/typlark-kill-loop-XXXXXX")
trap 'rm -rf "$work"' EXIT

# A random pause of 100–900 ms: the driver's start-up (a load) takes part of it.
pause() { sleep "0.$(printf '%03d' $((RANDOM % 800 + 100)))"; }

killed_during() { # mode root [acks]
  "$driver" "$@" >/dev/null 2>"$work/stderr" &
  local pid=$!
  pause
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the driver stopped on its own:" >&2
    cat "$work/stderr" >&2
    return 1
  fi
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  return 0
}

save_failures=0
root="$work/save"
acks="$work/acks"
"$driver" prepare-save "$root" || exit 1
for ((i = 1; i <= runs; i++)); do
  killed_during save "$root" "$acks" || { save_failures=$((save_failures + 1)); continue; }
  if ! "$driver" check-save "$root" "$acks" >"$work/last" 2>&1; then
    save_failures=$((save_failures + 1))
    echo "save run $i:" && cat "$work/last"
  fi
done
echo "saves: $runs kills, $save_failures failed checks; $(tail -1 "$work/last")"

restore_failures=0
root="$work/restore"
"$driver" prepare-restore "$root" || exit 1
declare -A seen=()
for ((i = 1; i <= runs; i++)); do
  killed_during restore "$root" || { restore_failures=$((restore_failures + 1)); continue; }
  if "$driver" check-restore "$root" >"$work/last" 2>&1; then
    seen[$(cat "$work/last")]=1
  else
    restore_failures=$((restore_failures + 1))
    echo "restore run $i:" && cat "$work/last"
  fi
done
echo "restores: $runs kills, $restore_failures failed checks; outcomes seen: ${!seen[*]}"
[[ $save_failures -eq 0 && $restore_failures -eq 0 ]]
