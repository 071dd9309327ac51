#!/usr/bin/env bash
# Runs a command with its own session bus and the accessibility bus on it, as a desktop
# session has them: with_accessibility_bus.sh COMMAND...
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${A11Y_PRIVATE_SESSION:-}" ]; then
    export A11Y_PRIVATE_SESSION=1
    exec dbus-run-session -- "$0" "$@"
fi
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "with_accessibility_bus: at-spi2-core is missing"; exit 77; }
"$launcher" --launch-immediately &
bus=$!
trap 'kill $bus 2>/dev/null || true' EXIT
# The command starts once the accessibility bus answers and its registry of applications
# with it (started on that bus when first asked); the test's TIMEOUT is the only clock.
echo "waiting for the accessibility bus"
address=
until [ -n "$address" ]; do
    kill -0 $bus 2>/dev/null || { echo "with_accessibility_bus: the bus launcher ended"; exit 1; }
    address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ') || address=
    [ -n "$address" ] || sleep 0.1
done
until dbus-send --bus="$address" --print-reply --dest=org.a11y.atspi.Registry \
    /org/a11y/atspi/accessible/root org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1; do
    sleep 0.1
done
"$@"
