#!/usr/bin/env bash
# Runs a command inside a throw-away desktop session: a private HOME and
# XDG_RUNTIME_DIR, Xvfb, a window manager (openbox), a session bus, the
# accessibility bus, an unlocked keyring and a tray host. Everything started
# here, and everything those start (bus-activated services, daemons that
# detach), is stopped on exit.
#   scripts/test-desktop.sh COMMAND [ARGS...]
# The session bus starts on demand only the services listed in
# SESSION_SERVICES below, never the rest of what the machine has installed
# (a desktop portal, an input method daemon): tests stand up their own.
# Sessions nest: a command may run this script again for a desktop of its
# own (a test that needs no window manager does so).
# Environment:
#   TYPLARK_DESKTOP_WM=none       no window manager (default: openbox)
#   TYPLARK_DESKTOP_TIMEOUT=N     time limit in seconds (default 1800)
#   TYPLARK_DESKTOP_KEEP_LOGS=1   keep the session folder (service logs)
#                                 when the command fails
# Exit status: the command's; 124 when it ran out of time; 125 when the
# session could not be set up. When the X server stops answering, the
# command is stopped and the run says so (see watch_server).
set -uo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

WORK="$(mktemp -d /tmp/typlark-desktop.XXXXXX)"
# Every process of this session inherits this mark in its environment; the
# clean-up finds them by it, wherever they were re-parented to. The mark is
# a variable of its own per session, so a session started inside this one
# carries both marks and goes with this one too.
MARK_NAME="TYPLARK_DESKTOP_MARK_${WORK##*.}"
MARK="$MARK_NAME=1"
export "$MARK"
export TYPLARK_DESKTOP_SESSION="$WORK"
SELF=$$
CLEANED=0

log() { echo "test-desktop: $*" >&2; }

# Pids of every process (but this script) that carries our mark.
session_pids() {
  grep -lzxF "$MARK" /proc/[0-9]*/environ 2>/dev/null |
    sed -n 's|^/proc/\([0-9]*\)/environ$|\1|p' | grep -vx -e "$SELF" -e "$BASHPID"
}

cleanup() {
  local status=${1:-$?}
  [ "$CLEANED" = 1 ] && return
  CLEANED=1
  trap - EXIT INT TERM HUP
  # What the clean-up itself runs must not look like part of the session.
  unset "$MARK_NAME"
  local pids
  pids="$(session_pids)"
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086
    kill -TERM $pids 2>/dev/null
    for _ in $(seq 1 30); do
      sleep 0.1
      pids="$(session_pids)"
      [ -z "$pids" ] && break
      # One may have started as the first signal went out.
      # shellcheck disable=SC2086
      kill -TERM $pids 2>/dev/null
    done
    if [ -n "$pids" ]; then
      # shellcheck disable=SC2086
      kill -KILL $pids 2>/dev/null
      sleep 0.1
    fi
  fi
  if [ "$status" -ne 0 ] && [ -n "${TYPLARK_DESKTOP_KEEP_LOGS:-}" ]; then
    log "logs kept in $WORK"
  else
    rm -rf "$WORK"
  fi
  exit "$status"
}
trap 'cleanup $?' EXIT
trap 'cleanup 130' INT
trap 'cleanup 143' TERM
trap 'cleanup 129' HUP

fail_setup() {
  log "$1"
  for f in "$WORK"/*.log; do
    [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 20 "$f" >&2; }
  done
  cleanup 125
}

# Polls a condition (a command) every 0.1 s for at most $1 tenths.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq 1 "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  "$@" >/dev/null 2>&1
}

bus_has_name() {
  timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

export HOME="$WORK/home"
export XDG_RUNTIME_DIR="$WORK/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID AT_SPI_BUS_ADDRESS
export XDG_SESSION_TYPE=x11 GDK_BACKEND=x11
# Typed text is Unicode: the terminal and the toolkits need a UTF-8 locale.
case "$(locale charmap 2>/dev/null)" in
  UTF-8) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac

# Xvfb picks a free display itself (-displayfd), so parallel sessions never
# race for one.
exec 3>"$WORK/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x800x24 >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
wait_for 100 test -s "$WORK/display" || fail_setup "Xvfb did not start"
DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"
export DISPLAY
wait_for 50 xdpyinfo || fail_setup "Xvfb on $DISPLAY does not answer"

if [ "${TYPLARK_DESKTOP_WM:-openbox}" != none ]; then
  # The distribution's own configuration: click to focus, new windows
  # focused, frames around clients, _NET_ACTIVE_WINDOW kept up to date.
  openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail_setup "the window manager did not start"
fi

# The session bus activates only these of the machine's D-Bus services;
# everything else a test talks to it starts itself (or fakes).
SESSION_SERVICES=(ca.desrt.dconf)
mkdir -p "$WORK/dbus-services"
for service in "${SESSION_SERVICES[@]}"; do
  for dir in /usr/local/share/dbus-1/services /usr/share/dbus-1/services; do
    if [ -f "$dir/$service.service" ]; then
      cp "$dir/$service.service" "$WORK/dbus-services/"
      break
    fi
  done
done
cat >"$WORK/session-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$XDG_RUNTIME_DIR</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$WORK/dbus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <!-- The limits of the stock session bus, not the daemon's stricter defaults. -->
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_incoming_unix_fds">250000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_outgoing_unix_fds">250000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="service_start_timeout">120000</limit>
  <limit name="auth_timeout">240000</limit>
  <limit name="pending_fd_timeout">150000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_incomplete_connections">10000</limit>
  <limit name="max_connections_per_user">100000</limit>
  <limit name="max_pending_service_starts">10000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
EOF
eval "$(timeout 10 dbus-launch --sh-syntax --config-file="$WORK/session-bus.conf" 2>"$WORK/dbus.log")" ||
  fail_setup "dbus-launch failed"
export DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail_setup "no session bus"

if [ -x /usr/libexec/at-spi-bus-launcher ]; then
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/atspi.log" 2>&1 &
  wait_for 50 bus_has_name org.a11y.Bus || fail_setup "the accessibility bus did not start"
fi

# Without --unlock, storing a secret waits for a prompt nobody can see.
printf 'typlark-test' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$WORK/keyring.log" 2>&1 &
wait_for 50 bus_has_name org.freedesktop.secrets || fail_setup "the keyring did not start"

trayer --edge top --align right --widthtype request --height 24 --transparent false >"$WORK/trayer.log" 2>&1 &
# The tray host owns the system-tray selection once it is up.
wait_for 50 sh -c 'xwininfo -root -tree 2>/dev/null | grep -qi trayer' ||
  log "trayer did not show up; tray tests may fail"

# Clock ticks the X server has run for, user and system.
server_ticks() {
  awk '{ print $14 + $15 }' "/proc/$XVFB_PID/stat" 2>/dev/null || echo 0
}

# Xvfb can spin writing nothing to a client that has gone; every client then
# hangs in XOpenDisplay until its time limit. When the server has answered
# no new client for two checks in a row, the command is stopped at once and
# the reason written down: the desktop was lost, not the test.
watch_server() {
  local misses=0 ticks since
  ticks=$(server_ticks)
  since=$SECONDS
  while sleep 15; do
    if timeout 20 xdpyinfo >/dev/null 2>&1; then
      misses=0
      ticks=$(server_ticks)
      since=$SECONDS
      continue
    fi
    misses=$((misses + 1))
    [ "$misses" -lt 2 ] && continue
    local hz busy
    hz=$(getconf CLK_TCK)
    busy=$(( ($(server_ticks) - ticks) * 100 / hz / (SECONDS - since > 0 ? SECONDS - since : 1) ))
    echo "the X server on $DISPLAY stopped answering: no new client for $((SECONDS - since)) s, Xvfb at $busy% of a core meanwhile; the command was stopped and its desktop thrown away" >"$WORK/server-lost"
    pkill -TERM -P "$SELF" -x timeout
    return
  done
}
watch_server 2>/dev/null &

# The command runs in the foreground (so it keeps the terminal) with a time
# limit; a second signal after the grace period kills it.
timeout --foreground -k 10 "${TYPLARK_DESKTOP_TIMEOUT:-1800}" "$@"
status=$?
if [ -s "$WORK/server-lost" ]; then
  log "$(cat "$WORK/server-lost")"
  [ "$status" -eq 0 ] && status=1
elif [ "$status" -eq 124 ]; then
  log "the command ran out of time"
fi
cleanup "$status"
